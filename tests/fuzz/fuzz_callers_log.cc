// CALLERS.TMP into the new caller's time: the block scanner against reading line by line.
#include <iterator>
#include <string>

#include "files/text_input.h"
#include "input/callers_log.h"
#include "platform/file_system.h"
#include "tests/fuzz/fuzz_support.h"
#include "util/picture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tally;
  // The first byte picks a small block size, so that lines cross block boundaries, and the
  // kernel (the portable one where this processor lacks it).
  const std::size_t blockSize = size > 0 ? 1 + data[0] % 97 : 1;
  const util::MaskKernel kernel =
      util::kMaskKernels[size > 0 ? data[0] / 97 % std::size(util::kMaskKernels) : 0];
  fuzz::WriteBoardFile("CALLERS.TMP", data, size);

  files::TextInput text;
  fuzz::Require(files::OpenText(text, "CALLERS.TMP") == 0, "open for lines");
  input::TimeSlot forward{};
  while (!files::AtEnd(text)) input::ExamineCallersLine(files::ReadLine(text), forward);
  files::CloseText(text);

  platform::FileHandle file = platform::kNoHandle;
  std::uint64_t fileSize = 0;
  fuzz::Require(platform::OpenForReading("CALLERS.TMP", file, fileSize) == 0, "open for blocks");
  const input::TimeSlot scanned =
      input::ScanCallersFileWith(file, fileSize, "CALLERS.TMP", blockSize, kernel);
  platform::CloseFileHandle(file);
  fuzz::Require(scanned == forward, "the scan differs from reading line by line");

  util::UpperCaseAmPm = true;
  fuzz::Require(input::TimeOnFromSlot(scanned).size() == 8, "time on is 8 characters");
  return 0;
}
