// What the Windows files of the platform layer share. Only they, and their tests, include it.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>
#include <string_view>

namespace tally::platform::win32 {

// A path of the program's own (code page 437 bytes, "/" or "\" between directories) as Windows
// takes it: UTF-16, "\" between directories.
std::wstring WidePath(std::string_view path);

// UTF-16 back to the program's code page 437 bytes.
std::string NarrowName(std::wstring_view name);

}  // namespace tally::platform::win32
