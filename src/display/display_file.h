// Writing a display file so that callers never see a torn one: the new screen is written beside
// the old file and renamed over it when complete. Overlapping runs need no lock for it: each
// writes a temporary of its own, and each rename puts a whole screen in place.
#pragma once

#include <string>
#include <string_view>

#include "files/fatal_error.h"
#include "files/replacement.h"

namespace tally::display {

// Starts the replacement of the display file at `path`; fatal error `code` when it cannot be
// created (a missing directory).
void CreateDisplayFile(files::Replacement& file, const std::string& path, files::FatalErrorCode code);

// Writes the screen and puts it in the display file's place; fatal error `code` when a
// directory stands there. A screen that another program holds open is kept, and the console
// says so.
void FinishDisplayFile(files::Replacement& file, std::string_view screen, files::FatalErrorCode code);

}  // namespace tally::display
