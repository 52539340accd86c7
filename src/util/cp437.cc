/*
 * Maps a byte to its UTF-8 text by table lookup. The views returned point into constant tables, so
 * they outlive the call.
 */
#include "util/cp437.h"

#include <array>

namespace tally::util {

namespace {

// The order is the mapping: row D0, column 11 holds the full block for byte 0xDB. Entries differ
// in length, from two bytes to three.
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

// Gives each ASCII byte a lasting address, since a view of the function's own parameter would
// dangle.
constexpr std::array<char, 128> kAscii = [] {
  std::array<char, 128> table{};
  for (int i = 0; i < 128; ++i) table[i] = static_cast<char>(i);
  return table;
}();

}  // namespace

std::string_view Cp437ToUtf8(unsigned char byte) {
  // The explicit length keeps byte 0 a view of one character.
  if (byte < 0x80) return std::string_view(&kAscii[byte], 1);
  return kUpperHalf[byte - 0x80];
}

}  // namespace tally::util
