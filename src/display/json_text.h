// Texts of code page 437 as JSON, for the list's and the history's documents.
#pragma once

#include <string>
#include <string_view>

namespace tally::display {

// A JSON string: code page 437 as UTF-8, the quote, the backslash and every control character
// escaped, so that any byte of a board's file makes valid JSON.
std::string JsonString(std::string_view text);

// The node as a JSON number where it is one as the list writes it (decimal digits, a "-" in
// front when negative); null otherwise.
std::string JsonNodeNumber(std::string_view text);

}  // namespace tally::display
