/*
 * Converts single code page 437 bytes to UTF-8 and whole UTF-8 texts back, both through one table
 * of the 128 characters above ASCII: indexed one way, searched the other. The way back walks its
 * input by the sequence lengths that Utf8SequenceAt measures, and stops at the first sequence that
 * is malformed or has no entry in the table.
 */
#include "util/cp437.h"

#include <algorithm>
#include <array>

namespace tally::util {

namespace {

// An entry's index is its byte less 0x80, so the order of the entries is the mapping itself.
constexpr std::array<std::string_view, 128> kUpperHalf = {
    "Ç", "ü", "é", "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å",       // 80
    "É", "æ", "Æ", "ô", "ö", "ò", "û", "ù", "ÿ", "Ö", "Ü", "¢", "£", "¥", "₧", "ƒ",       // 90
    "á", "í", "ó", "ú", "ñ", "Ñ", "ª", "º", "¿", "⌐", "¬", "½", "¼", "¡", "«", "»",       // A0
    "░", "▒", "▓", "│", "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐",       // B0
    "└", "┴", "┬", "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧",       // C0
    "╨", "╤", "╥", "╙", "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀",       // D0
    "α", "ß", "Γ", "π", "Σ", "σ", "µ", "τ", "Φ", "Θ", "Ω", "δ", "∞", "φ", "ε", "∩",       // E0
    "≡", "±", "≥", "≤", "⌠", "⌡", "÷", "≈", "°", "∙", "·", "√", "ⁿ", "²", "■", "\u00A0",  // F0
};

// Gives each ASCII byte a static place, so that Cp437ToUtf8 can return a one-character view that
// outlives the call.
constexpr std::array<char, 128> kAscii = [] {
  std::array<char, 128> table{};
  for (int i = 0; i < 128; ++i) table[i] = static_cast<char>(i);
  return table;
}();

}  // namespace

std::string_view Cp437ToUtf8(unsigned char byte) {
  if (byte < 0x80) return std::string_view(&kAscii[byte], 1);
  return kUpperHalf[byte - 0x80];
}

std::size_t Utf8SequenceAt(std::string_view bytes, std::size_t at) {
  const auto lead = static_cast<unsigned char>(bytes[at]);
  // 0xC0 and 0xC1 could only spell ASCII in two bytes, and 0xF5 upwards lies beyond U+10FFFF; like
  // ASCII and the continuation bytes 0x80 to 0xBF, they give 0.
  const std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                             : lead >= 0xE0 && lead <= 0xEF ? 3
                             : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                            : 0;
  // Checked before any further byte is read; `at` itself must already lie inside the text.
  if (length == 0 || at + length > bytes.size()) return 0;
  // The second byte's range is narrower after four leads: below it the sequence would spell a
  // character a shorter one holds, or a surrogate, or one beyond U+10FFFF, none of which UTF-8
  // writes; code page 437 text makes such bytes easily ("\xE0\x80\x80" is three letters).
  const auto second = static_cast<unsigned char>(bytes[at + 1]);
  const unsigned char lowest = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
  const unsigned char highest = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
  if (second < lowest || second > highest) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if ((static_cast<unsigned char>(bytes[at + i]) & 0xC0) != 0x80) return 0;
  }
  return length;
}

bool Utf8ToCp437(std::string_view utf8, std::string& cp437, std::string& missing) {
  cp437.clear();
  missing.clear();
  for (std::size_t at = 0; at < utf8.size();) {
    if (static_cast<unsigned char>(utf8[at]) < 0x80) {
      cp437 += utf8[at++];
      continue;
    }
    const std::size_t length = Utf8SequenceAt(utf8, at);
    if (length == 0) return false;
    const std::string_view character = utf8.substr(at, length);
    const auto* const place = std::find(kUpperHalf.begin(), kUpperHalf.end(), character);
    if (place == kUpperHalf.end()) {
      missing = character;
      return false;
    }
    // "é" stands at index 2, so it becomes 0x82.
    cp437 += static_cast<char>(0x80 + (place - kUpperHalf.begin()));
    at += length;
  }
  return true;
}

}  // namespace tally::util
