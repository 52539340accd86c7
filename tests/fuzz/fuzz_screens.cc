// TALLY.DAT lines into both screens: whatever the list holds, the screens keep their shape and
// carry no escape sequence but the configured colours.
#include <string>
#include <vector>

#include "display/ansi_screen.h"
#include "display/plain_screen.h"
#include "list/caller_list.h"
#include "tests/fuzz/fuzz_support.h"
#include "util/colour_table.h"

namespace {

// Splits at each CR LF and drops whatever follows the last one, so the count is of ended lines:
// "a\r\nb" gives only "a".
std::vector<std::string> LinesOf(const std::string& screen) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  for (std::size_t end; (end = screen.find("\r\n", at)) != std::string::npos; at = end + 2) {
    lines.push_back(screen.substr(at, end - at));
  }
  return lines;
}

// Removes every occurrence, searching from the start again after each cut, so a match formed by
// joining the two sides goes too. An empty part would be found at 0 forever, hence the test for
// it.
void Erase(std::string& text, const std::string& part) {
  for (std::size_t at; !part.empty() && (at = text.find(part)) != std::string::npos;)
    text.erase(at, part.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tally;
  using fuzz::Require;
  fuzz::WriteBoardFile("TALLY.DAT", data, size);
  const list::ListLines lines = list::ReadCallerList();

  input::ConfigRecord config;
  config.bbsTitle = "Fuzz";
  input::ApplyConfigLine(config, 9, "15");   // title: attribute 14
  input::ApplyConfigLine(config, 11, "10");  // frame: 9
  input::ApplyConfigLine(config, 13, "11");  // odd rows: 10
  input::ApplyConfigLine(config, 14, "8");   // even rows: 7
  std::string ansi = display::BuildAnsiScreen(config, lines);
  const std::string plain = display::BuildPlainScreen(config.bbsTitle, lines);

  const std::vector<std::string> plainLines = LinesOf(plain);
  Require(plainLines.size() == 20, "twenty plain lines");
  Require(plain.find('\x1B') == std::string::npos, "no escape in the plain screen");
  for (const std::string& line : plainLines) Require(line.size() <= 80, "plain line width");
  // Rows 7 to 16 are the ten checked byte by byte; indexing them relies on the count of twenty
  // required above.
  for (std::size_t row = 7; row < 17; ++row) {
    // Where char is signed, bytes from 0x80 up are negative and would fail the comparison with 32
    // without the cast.
    for (char c : plainLines[row])
      Require(static_cast<unsigned char>(c) >= 32 && c != '\x7F', "row text");
  }
  Require(LinesOf(ansi).size() == 20, "twenty colour lines");
  for (const std::string* colour :
       {&config.titleColour, &config.frameColour, &config.oddRowColour, &config.evenRowColour}) {
    Erase(ansi, *colour);
  }
  // With the four colours already taken out, the reset is the last sequence allowed, so an escape
  // byte still left came from somewhere else, such as the list's text.
  Erase(ansi, "\x1B[m");
  Require(ansi.find('\x1B') == std::string::npos,
          "only the configured escapes in the colour screen");
  return 0;
}
