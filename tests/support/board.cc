/*
 * Builds the text and files that tests set up around a board, and reads board text back into
 * pieces a test can compare. Setup copies the example board from the source tree into a scratch
 * directory first; door or display files are written over that copy afterwards. WriteDoorFile
 * starts from the source tree's door file on each call, so the changes of two calls do not add up.
 */
#include "support/board.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "util/cp437.h"

namespace tally::testing {

namespace fs = std::filesystem;

std::string DosLines(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

std::vector<std::string> ListLineFields(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  // The added "_" ends the last word, so the loop needs no push after it. Runs of "_" give no
  // empty words: "__a__b" gives "a" and "b".
  for (const char c : line + "_") {
    if (c != '_') {
      word += c;
    } else if (!word.empty()) {
      words.push_back(word);
      word.clear();
    }
  }
  // Shorter lines are filled up with empty words and longer ones cut, so a caller can index 0 to 6
  // on any line.
  words.resize(7);
  for (std::string& w : words) {
    // Trimming works on the raw bytes, before UTF-8 makes several of one. The casts matter where
    // char is signed: bytes from 128 up would be negative and count as blanks.
    std::size_t first = 0, last = w.size();
    while (first < last && static_cast<unsigned char>(w[first]) <= 32) ++first;
    while (last > first && static_cast<unsigned char>(w[last - 1]) <= 32) --last;
    w = Cp437AsUtf8(std::string_view(w).substr(first, last - first));
  }
  return words;
}

std::string WithoutCr(std::string text) {
  std::erase(text, '\r');
  return text;
}

std::string Squeezed(std::string_view text) {
  std::string squeezed;
  for (const char c : text) {
    const bool blank = c == ' ' || c == '\n';
    if (!blank) {
      // Blanks at the start vanish, but one at the end can stay: " a \n b " gives "a b ".
      squeezed += c;
    } else if (!squeezed.empty() && squeezed.back() != ' ') {
      squeezed += ' ';
    }
  }
  return squeezed;
}

std::vector<std::string> SplitDosLines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  for (std::size_t end; (end = bytes.find("\r\n", at)) != std::string::npos; at = end + 2) {
    lines.push_back(bytes.substr(at, end - at));
  }
  // A rest without CR LF becomes a marked line, so a comparison shows it: "a\r\nb" gives "a" and
  // "<no line end: b>". Empty input gives no lines.
  if (at != bytes.size()) lines.push_back("<no line end: " + bytes.substr(at) + ">");
  return lines;
}

void CopyExampleBoardWithScreens(const ScratchDir& dir) {
  CopyExampleBoard(dir);
  dir.Write("display/LASTTEN.CLR", kPreviousAnsi);
  dir.Write("display/LASTTEN.BBS", kPreviousPlain);
}

void CopyExampleBoard(const ScratchDir& dir) {
  fs::copy(fs::path(TALLY_SOURCE_DIR) / "examples" / "board", dir.path(),
           fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

void WriteDoorFile(const ScratchDir& dir, const std::vector<std::pair<int, std::string>>& changes) {
  std::vector<std::string> lines;
  std::istringstream example(Fixture("../../examples/board/host/MGDOORS.DAT"));
  for (std::string line; std::getline(example, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  // Numbers count from 1 and must name an existing line. For 0 or a number past the end, at()
  // throws.
  for (const auto& [number, text] : changes) lines.at(static_cast<std::size_t>(number - 1)) = text;
  dir.Write("host/MGDOORS.DAT", DosLines(lines));
}

std::string EveryByteBut(std::string_view leftOut) {
  std::string bytes;
  for (int b = 1; b < 256; ++b) {
    if (leftOut.find(static_cast<char>(b)) == std::string_view::npos) bytes += static_cast<char>(b);
  }
  return bytes;
}

std::string Fixture(const std::string& name) {
  // A file that cannot be opened gives an empty string, not an error.
  std::ifstream in(fs::path(TALLY_SOURCE_DIR) / "tests" / "fixtures" / name, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::string Cp437AsUtf8(std::string_view cp437) {
  std::string utf8;
  for (const char c : cp437) utf8 += util::Cp437ToUtf8(static_cast<unsigned char>(c));
  return utf8;
}

std::vector<std::string> ErrorBannerRows() { return SplitDosLines(Fixture("error_banner.437")); }

}  // namespace tally::testing
