/*
 * Makes the caller-number screen from the counts and writes it twice, in colour and plain.
 * DescribeNumberScreen lays out seven lines, the renderers turn them into bytes, and WriteOne puts
 * each result in its file. A file that cannot be created or put in place is reported on the
 * console and the function returns, so trouble with the first still lets the second be tried.
 */
#include "display/number_screen.h"

#include "display/display_file.h"
#include "display/screen_parts.h"
#include "files/board_files.h"
#include "platform/console.h"
#include "util/cp437.h"
#include "util/text.h"

namespace tally::display {

namespace {

// A line of text between the frame's sides, centred in the 77 columns between them.
ScreenLine Framed(int frame, int colour, std::string_view text) {
  // The two side blocks take one column each, which leaves 79 - 2 = 77 for the text and keeps the
  // sides in line with the bars.
  const std::string side(1, util::kFullBlock);
  return {
      "", {{frame, side}, {colour, util::Centre(text, ' ', kScreenWidth - 2)}, {frame, side}}, ""};
}

void WriteOne(const std::string& path, const std::string& bytes) {
  files::Replacement file;
  // The steps share one Replacement and must run in this order: create, write, commit. When the
  // creation fails there is nothing to write to, hence the early return.
  if (const int error = files::CreateReplacement(file, path); error != 0) {
    platform::WriteConsoleText(path + " not written: " + platform::DescribeOsError(error));
    platform::EndConsoleLine();
    return;
  }
  files::WriteText(file, bytes);
  if (files::CommitReplacement(file, files::Durability::kAtomic) != files::Placed::kInPlace) {
    platform::WriteConsoleText(path + " not replaced: another program holds it, or a directory");
    platform::EndConsoleLine();
  }
}

}  // namespace


Screen DescribeNumberScreen(const input::ConfigRecord& config, const CallCounts& counts,
                            bool colour) {
  // The same value as kNoColour, on which RenderAnsi and Cells leave the colour alone.
  const int none = -1;
  const auto in = [&](int attribute) { return colour ? attribute : none; };
  const int frame = in(config.frameAttribute);
  const auto bar = [&](const std::string& text) { return ScreenLine{"", {{frame, text}}, ""}; };
  Screen screen;
  screen.colour = colour;
  // Unlike the list screen, the lines are given in order, not by index. Only a total of exactly 1
  // takes the singular: 0 reads "0 calls in all, 0 of them today".
  screen.lines = {
      {std::string(kLeadIn), {}, ""},
      {"", {{in(config.titleAttribute), CentredLine(config.bbsTitle)}}, ""},
      {"", {}, ""},
      bar(UpperBar()),
      Framed(frame, in(config.headerAttribute),
             "You are caller number " + util::WithThousands(counts.next)),
      Framed(frame, in(config.oddRowAttribute),
             util::WithThousands(counts.total) + (counts.total == 1 ? " call" : " calls") + " in all, " +
                 util::WithThousands(counts.today) + " of them today"),
      {"", {{frame, LowerBar()}}, std::string(kEndMark)},
  };
  return screen;
}

void WriteNumberScreens(const input::ConfigRecord& config, const std::string& name,
                        const CallCounts& counts) {
  // Directory and name are joined as they stand, so displayDir has to end in its own separator.
  const std::string base = config.displayDir + name;
  WriteOne(base + std::string(files::kColourScreenExtension),
           RenderAnsi(DescribeNumberScreen(config, counts, true)));
  WriteOne(base + std::string(files::kPlainScreenExtension),
           RenderPlain(DescribeNumberScreen(config, counts, false)));
}

}  // namespace tally::display
