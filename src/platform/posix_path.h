// The POSIX layer's own: the program's paths, whose "\" separates as "/" does, as POSIX names
// them.
#pragma once

#include <string>
#include <string_view>

namespace tally::platform::posix {

inline std::string NativePath(std::string_view path) {
  std::string native(path);
  for (char& c : native) {
    if (c == '\\') c = '/';
  }
  return native;
}

// The directory of a native path: "." for a bare name.
inline std::string DirectoryPart(const std::string& native) {
  const std::size_t slash = native.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return native.substr(0, slash);
}

}  // namespace tally::platform::posix
