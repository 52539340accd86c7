// A board in a scratch directory: the example board's files, which a test then changes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/scratch_dir.h"

namespace tally::testing {

// DOS text: each line followed by CR LF.
std::string DosLines(const std::vector<std::string>& lines);

// The lines of DOS text, each of which must end in CR LF.
std::vector<std::string> SplitDosLines(const std::string& bytes);

// The text with its CRs taken out: a file as another system's editor saves it, lines ending in
// LF alone.
std::string WithoutCr(std::string text);

// The text with every run of blanks and line ends as one blank: a report as it reads, however
// its lines were folded.
std::string Squeezed(std::string_view text);

// What the display files of a board hold before a run, so that a test can tell whether the run
// replaced them.
inline const std::string kPreviousAnsi = "previous colour screen";
inline const std::string kPreviousPlain = "previous plain screen";

// The example board of examples/board: TALLY.CFG (displays in display/ as LASTTEN, host files
// in host/, rule 10<), host/MGDOORS.DAT for DANA WHITFIELD (level 20, node 1), host/CALLERS.TMP
// and a TALLY.DAT of four callers.
void CopyExampleBoard(const ScratchDir& dir);

// The example board with kPreviousAnsi and kPreviousPlain as its display files.
void CopyExampleBoardWithScreens(const ScratchDir& dir);

// The door file of the example board with some of its lines replaced: {line number, text}.
void WriteDoorFile(const ScratchDir& dir, const std::vector<std::pair<int, std::string>>& changes);

// The test's own reading of a list line: words 1 to 7 between runs of "_", blanks (bytes 0 to
// 32) trimmed from both ends, each byte as its Unicode character in UTF-8.
std::vector<std::string> ListLineFields(const std::string& line);

// Every byte value from 1 to 255 but those in `leftOut`, in order: what the lines of a board's
// file can hold, less the bytes that end a line or split its fields.
std::string EveryByteBut(std::string_view leftOut);

// The whole file from tests/fixtures.
std::string Fixture(const std::string& name);

// Code page 437 bytes as UTF-8, as a terminal that reads UTF-8 shows them.
std::string Cp437AsUtf8(std::string_view cp437);

// The six rows of the error screen's banner, ERROR! in block letters, in code page 437.
std::vector<std::string> ErrorBannerRows();

}  // namespace tally::testing
