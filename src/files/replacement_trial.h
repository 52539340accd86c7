// A replacement tried without its effect, for the check: begun as a run begins it, and what
// its commit would meet read from the drive, so that the check and the run decide alike.
#pragma once

#include <string_view>

#include "files/replacement.h"

namespace tally::files {

enum class Obstacle {
  kNone,
  kCannotCreate,     // the replacement cannot be begun: CreateReplacement's error
  kDriveFull,        // the new file's bytes find no room
  kWriteFailed,      // they cannot be written for another reason
  kStickyDirectory,  // the directory lets only a file's owner take its name, and the
                     // target is another's
  kUnchangeable,     // the target is immutable or append-only
};

struct ReplacementTrial {
  Obstacle obstacle = Obstacle::kNone;
  int error = 0;               // the system's error the run would meet; 0 for none
  std::string_view call = "";  // the run's words for the step that fails: "write failed"
  bool inPlace = false;        // the target would be written over in place
};

// Begins the replacement of `target` as CreateReplacement does, writes a block (or the target's
// size, if larger) to its temporary, reads what a rename onto the target would meet, and takes
// it all back: the target and its directory keep every name they had.
ReplacementTrial TryReplacement(std::string_view target, Permissions permissions);

// What a rename of a file of this process onto the name `target` would meet, where something
// stands there: a sticky directory and another's file, or an unchangeable one.
Obstacle RenameOntoObstacle(std::string_view target);

}  // namespace tally::files
