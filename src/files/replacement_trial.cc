/*
 * Carries a replacement as far as it can go without touching the target, and reports the first
 * obstacle. TryReplacement begins a real one, writes trial bytes to its temporary, asks
 * RenameOntoObstacle what a rename would meet, and abandons it.
 */
#include "files/replacement_trial.h"

#include <algorithm>
#include <string>

#include "platform/file_system.h"

namespace tally::files {

namespace {

// A screen or a list takes less; a block is what the drive must still have to give.
constexpr std::uint64_t kTrialBytes = 4096;

// Keeps the separator: "a/b.txt" gives "a/", and a bare "b.txt" gives an empty view.
std::string_view DirectoryOf(std::string_view path) {
  const std::size_t slash = path.find_last_of("\\/");
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

}  // namespace

// Facts that cannot be read count as no obstacle.
Obstacle RenameOntoObstacle(std::string_view target) {
  platform::PathFacts file, directory;
  if (platform::FactsOf(target, file) != 0 || file.kind == platform::PathKind::kNothing) {
    return Obstacle::kNone;
  }
  if (file.unchangeable) return Obstacle::kUnchangeable;
  if (platform::FactsOf(DirectoryOf(target), directory) != 0) return Obstacle::kNone;
  // Owning either the directory or the file is enough to pass.
  if (directory.sticky && !directory.ownedByProcess && !file.ownedByProcess) {
    return Obstacle::kStickyDirectory;
  }
  return Obstacle::kNone;
}

ReplacementTrial TryReplacement(std::string_view target, Permissions permissions) {
  ReplacementTrial trial;
  Replacement file;
  if (const int error = CreateReplacement(file, target, permissions); error != 0) {
    trial.obstacle = Obstacle::kCannotCreate;
    trial.error = error;
    trial.call = "cannot create";
    return trial;
  }
  trial.inPlace = file.inPlace;
  // In place there is no temporary, and trial bytes would land in the target itself.
  if (!file.inPlace) {
    // A target of 10000 bytes is tried with 10000 zero bytes, one of 500 with 4096.
    const std::string block(std::max(kTrialBytes, platform::IdentityOf(target).size), '\0');
    if (const int error = platform::WriteBytes(file.text.handle, block.data(), block.size());
        error != 0) {
      trial.obstacle = platform::IsDiskFull(error) ? Obstacle::kDriveFull : Obstacle::kWriteFailed;
      trial.error = error;
      trial.call = "write failed";
    } else if (const Obstacle rename = RenameOntoObstacle(target); rename != Obstacle::kNone) {
      trial.obstacle = rename;
      trial.error = platform::NotPermittedError();
      trial.call = "rename failed";
    }
  }
  AbandonReplacement(file);
  return trial;
}

}  // namespace tally::files
