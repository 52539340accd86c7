#include "display/html_screen.h"

#include <array>
#include <vector>

#include "display/screen_parts.h"
#include "util/colour_table.h"
#include "util/cp437.h"
#include "util/text.h"

namespace tally::display {

namespace {

// The standard VGA palette of the 16 PC text colours.
constexpr std::array<std::string_view, 16> kPalette = {
    "#000000", "#0000AA", "#00AA00", "#00AAAA", "#AA0000", "#AA00AA", "#AA5500", "#AAAAAA",
    "#555555", "#5555FF", "#55FF55", "#55FFFF", "#FF5555", "#FF55FF", "#FFFF55", "#FFFFFF"};

struct Cell {
  char byte = ' ';
  CellColours colours;
};

using Row = std::array<Cell, kScreenWidth>;

// What a PC screen shows for the description: every stretch's text in the colours in force,
// which pass from line to line as on a terminal; the rest of a row stays blank in the
// terminal's own colours, and control bytes draw nothing.
std::array<Row, kScreenLines> Cells(const ColourScreen& screen) {
  std::array<Row, kScreenLines> rows{};
  CellColours now;
  for (std::size_t line = 0; line < kScreenLines; ++line) {
    std::size_t column = 0;
    for (const Stretch& stretch : screen[line].stretches) {
      now = AfterColourSequence(now, stretch.colour);
      for (const char byte : stretch.text) {
        if (column < kScreenWidth) rows[line][column++] = {byte, now};
      }
    }
    if (!screen[line].stretches.empty()) now = CellColours{};  // the reset after the last
  }
  return rows;
}

void AppendGlyph(std::string& html, char byte) {
  const auto value = static_cast<unsigned char>(byte);
  if (value < 0x20 || value == 0x7F) {
    html += ' ';  // a control character is no glyph
  } else if (byte == '&') {
    html += "&amp;";
  } else if (byte == '<') {
    html += "&lt;";
  } else if (byte == '>') {
    html += "&gt;";
  } else {
    html += util::Cp437ToUtf8(value);
  }
}

std::string Escaped(std::string_view text) {
  std::string html;
  for (const char byte : text) AppendGlyph(html, byte);
  return html;
}

}  // namespace

CellColours AfterColourSequence(CellColours now, std::string_view sequence) {
  // ESC "[" numbers separated by ";" "m": 0 resets, 1 brightens the foreground, 30 to 37 and
  // 40 to 47 choose the foreground and the background.
  if (sequence.size() < 3 || sequence[0] != util::kEsc || sequence[1] != '[') return now;
  bool bright = now.foreground >= 8;
  int foreground = now.foreground % 8;
  int number = 0;
  for (std::size_t i = 2; i < sequence.size(); ++i) {
    const char c = sequence[i];
    if (c >= '0' && c <= '9') {
      number = number * 10 + (c - '0');
      continue;
    }
    if (number == 0) {
      bright = false;
      foreground = 7;
      now.background = 0;
    } else if (number == 1) {
      bright = true;
    } else if (number >= 30 && number <= 37) {
      foreground = util::PcColourOfAnsiDigit(number - 30);
    } else if (number >= 40 && number <= 47) {
      now.background = util::PcColourOfAnsiDigit(number - 40);
    }
    number = 0;
    if (c == 'm') break;
  }
  now.foreground = foreground + (bright ? 8 : 0);
  return now;
}

namespace {

// The page draws the screen twice, one layer over the other.
enum class Layer { kBackgrounds, kText };

// The colour a layer draws a cell in.
int ColourOf(const Cell& cell, Layer layer) {
  return layer == Layer::kBackgrounds ? cell.colours.background : cell.colours.foreground;
}

// For each row, the stretches of cells of one colour: blanks in their background, or glyphs in
// their foreground.
std::string LayerHtml(const std::array<Row, kScreenLines>& rows, Layer layer) {
  std::string html;
  for (std::size_t line = 0; line < rows.size(); ++line) {
    if (line > 0) html += '\n';
    for (std::size_t start = 0; start < kScreenWidth;) {
      const int colour = ColourOf(rows[line][start], layer);
      std::size_t end = start;
      while (end < kScreenWidth && ColourOf(rows[line][end], layer) == colour) ++end;
      html += layer == Layer::kBackgrounds ? "<span class=\"b" : "<span class=\"f";
      html += std::to_string(colour);
      html += "\">";
      for (std::size_t column = start; column < end; ++column) {
        if (layer == Layer::kBackgrounds) {
          html += ' ';
        } else {
          AppendGlyph(html, rows[line][column].byte);
        }
      }
      html += "</span>";
      start = end;
    }
  }
  return html;
}

}  // namespace

std::string RenderHtmlPage(const ColourScreen& screen, std::string_view boardTitle) {
  const std::string board = util::TrimBoth(boardTitle);
  std::string html =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
      (board.empty() ? std::string() : Escaped(board) + ": ") + "Last Ten Callers</title>\n" +
      "<style>\n"
      "html { background: #000000; }\n"
      "body { margin: 0; padding: 8px; display: flex; justify-content: center; }\n"
      ".screen { position: relative; }\n"
      // The block and box characters join only where rows have no gap between them. A cell of
      // these monospace fonts is at most 0.61 of the font's size wide, so 79 of them fit in 48
      // sizes: the screen shrinks with a narrow window and never scrolls sideways.
      "pre { margin: 0; white-space: pre; line-height: 1; "
      "font-size: min(16px, calc((100vw - 16px) / 48)); font-family: \"DejaVu Sans Mono\", "
      "\"Liberation Mono\", Consolas, \"Lucida Console\", \"Courier New\", monospace; }\n"
      // The backgrounds lie beneath all the text, so that no row paints over the descenders of
      // the row above it.
      ".back { position: absolute; top: 0; left: 0; }\n"
      ".text { position: relative; }\n";
  for (std::size_t colour = 0; colour < kPalette.size(); ++colour) {
    html += ".f" + std::to_string(colour) + " { color: " + std::string(kPalette[colour]) + "; }\n";
    if (colour < 8) {
      html += ".b" + std::to_string(colour) + " { background: " + std::string(kPalette[colour]) +
              "; }\n";
    }
  }
  html +=
      "</style>\n</head>\n<body>\n<div class=\"screen\">\n<pre class=\"back\" "
      "aria-hidden=\"true\">";
  const auto rows = Cells(screen);
  html += LayerHtml(rows, Layer::kBackgrounds);
  html += "</pre>\n<pre class=\"text\">";
  html += LayerHtml(rows, Layer::kText);
  html += "</pre>\n</div>\n</body>\n</html>\n";
  return html;
}

}  // namespace tally::display
