#include "display/html_screen.h"

#include <algorithm>
#include <array>
#include <vector>

#include "display/list_screen.h"
#include "display/number_screen.h"
#include "display/screen_parts.h"
#include "util/calendar.h"
#include "util/cp437.h"
#include "util/picture.h"
#include "util/text.h"

namespace tally::display {

namespace {

// The standard VGA palette of the 16 PC text colours.
constexpr std::array<std::string_view, 16> kPalette = {
    "#000000", "#0000AA", "#00AA00", "#00AAAA", "#AA0000", "#AA00AA", "#AA5500", "#AAAAAA",
    "#555555", "#5555FF", "#55FF55", "#55FFFF", "#FF5555", "#FF55FF", "#FFFF55", "#FFFFFF"};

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

namespace {

// The page draws the screen in three layers, one over the other: the backgrounds, the block and
// box characters, and the letters, so that neither a background nor a block (a box-drawing
// glyph reaches above its row) paints over the descenders of the row above.
enum class Layer { kBackgrounds, kBlocks, kLetters };

// The block, shade and box-drawing characters of code page 437.
bool IsBlock(char byte) {
  const auto value = static_cast<unsigned char>(byte);
  return value >= 0xB0 && value <= 0xDF;
}

// Whether the layer draws the cell's glyph; a cell it does not draw is a blank there.
bool Draws(const Cell& cell, Layer layer) {
  return layer == Layer::kLetters ? !IsBlock(cell.byte) : IsBlock(cell.byte);
}

// The colour a layer draws a cell in.
int ColourOf(const Cell& cell, Layer layer) {
  return layer == Layer::kBackgrounds ? cell.background : cell.foreground;
}

// The frame's whole and half blocks are drawn as boxes the size of their cells, not as glyphs:
// a glyph's edges fall between pixels and leave a faint seam between cells side by side, where
// one box for a stretch of cells has none, and boxes meet on the same pixel.
std::string_view BoxClass(const Cell& cell, Layer layer) {
  if (layer != Layer::kBlocks) return "";
  switch (cell.byte) {
    case util::kFullBlock: return " whole";
    case util::kUpperHalfBlock: return " upper";
    case util::kLowerHalfBlock: return " lower";
    default: return "";
  }
}

// For each row, the stretches of cells of one colour and box: blanks in their background,
// glyphs in their foreground, or boxes in their foreground.
std::string LayerHtml(const std::vector<CellRow>& rows, Layer layer) {
  std::string html;
  for (std::size_t line = 0; line < rows.size(); ++line) {
    if (line > 0) html += '\n';
    for (std::size_t start = 0; start < kScreenWidth;) {
      const Cell& first = rows[line][start];
      const int colour = ColourOf(first, layer);
      const std::string_view box = BoxClass(first, layer);
      std::size_t end = start;
      while (end < kScreenWidth && ColourOf(rows[line][end], layer) == colour &&
             BoxClass(rows[line][end], layer) == box) {
        ++end;
      }
      html += layer == Layer::kBackgrounds ? "<span class=\"b" : "<span class=\"f";
      html += std::to_string(colour);
      html += box;
      html += "\">";
      for (std::size_t column = start; column < end; ++column) {
        if (layer == Layer::kBackgrounds || !box.empty() || !Draws(rows[line][column], layer)) {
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

// The class names of an attribute's colours, as the screen draws them (none: the terminal's).
std::string ColourClasses(int attribute) {
  const Cell colours = attribute == kNoColour ? Cell{} : Cell{' ', attribute % 16, attribute / 16};
  // Joined by append: GCC 12 takes "f" + a temporary for an overlapping copy.
  std::string classes = "f";
  classes.append(std::to_string(colours.foreground)).append(" b");
  return classes.append(std::to_string(colours.background));
}

// The speed as the list row says it: "14400 bps", with the EC flag of an error-correcting
// connection after it ("14400 bps EC"), or a word such as LOCAL as it stands.
std::string Speed(const std::string& text, const std::string& ec) {
  std::string speed = util::TrimBoth(text);
  const bool number = !speed.empty() && speed.find_first_not_of("0123456789") == std::string::npos;
  if (number) speed += " bps";
  const std::string flag = util::TrimBoth(ec);
  if (!speed.empty() && !flag.empty()) speed.append(" ").append(flag);
  return speed;
}

// The place, unless it only says again the word the speed gives (LOCAL, for the sysop's own).
std::string Place(const std::string& from, const std::string& speed) {
  const std::string place = util::TrimBoth(from);
  return util::UpperCaseText(place) == util::UpperCaseText(util::TrimBoth(speed)) ? std::string()
                                                                                  : place;
}

// The callers as lines of text: a window too narrow for 79 readable columns shows this
// instead of the screen, each caller in the colour of his row there, with his call's number
// where the history knows it.
std::string PhoneListHtml(const input::ConfigRecord& config, const list::ListLines& lines,
                          const list::ListedCalls* listed) {
  std::string html = "<div class=\"list\">\n<h1 class=\"" + ColourClasses(config.titleAttribute) +
                     "\">" + Escaped(util::TrimBoth(config.bbsTitle)) + "</h1>\n<p class=\"" +
                     ColourClasses(config.subtitleAttribute) + "\">" + std::string(kSubtitle) +
                     "</p>\n<ol>\n";
  for (int row = 1; row <= list::kListLength; ++row) {
    const std::size_t place = static_cast<std::size_t>(row - 1);
    const std::string& line = lines[place];
    if (line.empty()) continue;
    const list::CallerRecord fitted = FitListLine(line);
    // A field the line leaves blank shows nothing, not a unit or a word without its value.
    const auto field = [](std::string_view name, const std::string& text,
                          std::string_view before = "") {
      const std::string value = util::TrimBoth(text);
      if (value.empty()) return std::string();
      return " <span class=\"" + std::string(name) + "\">" + std::string(before) + Escaped(value) +
             "</span>";
    };
    const bool known = listed != nullptr && (*listed)[place].known;
    html += "<li class=\"" +
            ColourClasses(row % 2 == 1 ? config.oddRowAttribute : config.evenRowAttribute) + "\">" +
            "<span class=\"name\">" +
            (known ? std::string("#")
                         .append(util::WithThousands((*listed)[place].call.number))
                         .append(" ")
                   : std::string()) +
            Escaped(util::TrimBoth(fitted.callerName)) + "</span>" +
            field("from", Place(fitted.callingFrom, fitted.baudText)) +
            field("time", fitted.timeOn) + field("date", fitted.callDate) +
            field("bps", Speed(fitted.baudText, fitted.ecText)) +
            field("node", fitted.nodeNumber, "node ") + "</li>\n";
  }
  return html + "</ol>\n</div>\n";
}

// Where the options ask for it, the page loads itself anew every so many seconds.
std::string Refresh(int seconds) {
  if (seconds <= 0) return "";
  return "<meta http-equiv=\"refresh\" content=\"" + std::to_string(seconds) + "\">\n";
}

// With the history: the calls' numbers beside the screen, and below it the board's totals and
// its calls of the last 30 days, drawn in the page itself.
constexpr std::string_view kHistoryStyle =
    ".page { display: flex; flex-direction: column; align-items: center; }\n"
    ".row { display: flex; align-items: flex-start; }\n"
    // 79 columns, a blank and a number of ten: 90 cells in 55 sizes.
    "pre { font-size: min(16px, calc((100vw - 16px) / 55)); }\n"
    ".numbers { padding-left: 1ch; }\n"
    ".about { box-sizing: border-box; width: 100%; max-width: 60em; padding: 12px; "
    "font: 16px/1.5 \"DejaVu Sans\", \"Liberation Sans\", Arial, sans-serif; }\n"
    ".about p { margin: 0 0 8px; }\n"
    ".charts { display: flex; flex-wrap: wrap; gap: 16px; }\n"
    ".chart { flex: 1 1 18em; margin: 0; min-width: 0; }\n"
    ".chart figcaption { font-size: 14px; margin-bottom: 4px; }\n"
    ".chart svg { display: block; width: 100%; height: auto; }\n"
    "@media (max-width: 599px) { .page { display: block; } .numbers { display: none; } }\n";

std::string PageHead(const input::ConfigRecord& config, const PageOfBoard& about) {
  const std::string board = util::TrimBoth(config.bbsTitle);
  std::string html =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      // The screen's own colours, which a browser's dark mode must not turn into others.
      "<meta name=\"color-scheme\" content=\"dark\">\n" +
      Refresh(about.refresh) + "<title>" + (board.empty() ? std::string() : Escaped(board) + ": ") +
      "Last Ten Callers</title>\n" +
      "<style>\n"
      "html { background: #000000; color-scheme: dark; }\n"
      "body { margin: 0; padding: 8px; display: flex; justify-content: center; }\n"
      // The frame is drawn as backgrounds, which a printout and a forced-colours mode would
      // leave out: the screen keeps its own colours there too.
      ".screen { position: relative; forced-color-adjust: none; -webkit-print-color-adjust: "
      "exact; print-color-adjust: exact; }\n"
      // The block and box characters join only where rows have no gap between them. A cell of
      // these monospace fonts is at most 0.61 of the font's size wide, so 79 of them fit in 48
      // sizes: the screen shrinks with a narrow window and never scrolls sideways.
      "pre { margin: 0; white-space: pre; line-height: 1; "
      "font-size: min(16px, calc((100vw - 16px) / 48)); font-family: \"DejaVu Sans Mono\", "
      "\"Liberation Mono\", Consolas, \"Lucida Console\", \"Courier New\", monospace; }\n"
      // The backgrounds lie beneath all the text, so that no row paints over the descenders of
      // the row above it.
      // Blanks only, which a copy of the page leaves out: it gives the screen's text once.
      ".back, .blocks { position: absolute; top: 0; left: 0; user-select: none; }\n"
      ".text { position: relative; }\n"
      // A box fills its cell's row, or the half of it, whatever the font's own extent.
      ".whole, .upper, .lower { display: inline-block; vertical-align: top; height: 1em; "
      "background: currentColor; }\n"
      ".upper, .lower { height: 0.5em; }\n"
      ".lower { margin-top: 0.5em; }\n"
      // Below 600 pixels the screen's text would be under 12: there the callers are lines of
      // text of their own, each field on its own where it does not fit beside the others.
      ".list { display: none; max-width: 40em; margin: 0 auto; font: 16px/1.5 \"DejaVu Sans\", "
      "\"Liberation Sans\", Arial, sans-serif; }\n"
      ".list h1 { font-size: 20px; margin: 0; padding: 8px 12px; }\n"
      ".list p { margin: 0 0 8px; padding: 0 12px 8px; }\n"
      ".list ol { list-style: none; margin: 0; padding: 0; }\n"
      ".list li { margin: 0 0 4px; padding: 8px 12px; }\n"
      ".list span { display: inline-block; margin-right: 0.75em; }\n"
      ".list .name { display: block; font-weight: bold; }\n"

      "@media (max-width: 599px) { body { display: block; } .screen { display: none; } "
      ".list { display: block; } }\n";
  if (about.history != nullptr) html += kHistoryStyle;
  for (std::size_t colour = 0; colour < kPalette.size(); ++colour) {
    html += ".f" + std::to_string(colour) + " { color: " + std::string(kPalette[colour]) + "; }\n";
    if (colour < 8) {
      html += ".b" + std::to_string(colour) + " { background: " + std::string(kPalette[colour]) +
              "; }\n";
    }
  }
  return html + "</style>\n</head>\n<body>\n";
}

// The call's number of each list row, in a column beside the screen's rows.
std::string NumbersHtml(const input::ConfigRecord& config, const list::ListedCalls& listed) {
  // The parser drops a line end right after <pre>: this one, and not the first row.
  std::string html = "<pre class=\"numbers " + ColourClasses(config.headerAttribute) +
                     "\" aria-label=\"the calls' numbers\">\n";
  for (std::size_t line = 0; line < kScreenLines; ++line) {
    if (line > 0) html += '\n';
    const std::size_t place = line - 7;
    if (line >= 7 && place < listed.size() && listed[place].known) {
      html.append("#").append(util::WithThousands(listed[place].call.number));
    }
  }
  return html + "</pre>\n";
}

// A bar for each value, in the colour of the class `bars`, its value in its title; labels
// under the bars that have one.
std::string BarChart(std::string_view caption, const std::vector<std::uint64_t>& values,
                     const std::vector<std::string>& labels, const std::vector<std::string>& names,
                     const std::string& bars) {
  // Every chart 480 units wide, so that all are drawn at one size, with room for a label at each
  // end; a bar's place is its share of that.
  const int kWidth = 480 / static_cast<int>(std::max<std::size_t>(1, values.size()));
  const std::uint64_t most = std::max<std::uint64_t>(
      1, values.empty() ? 1 : *std::max_element(values.begin(), values.end()));
  std::string svg = "<figure class=\"chart\"><figcaption>" + std::string(caption) +
                    "</figcaption>\n<svg viewBox=\"-32 0 544 124\" role=\"img\" aria-label=\"" +
                    std::string(caption) + "\">\n<g class=\"" + bars +
                    "\" fill=\"currentColor\">\n";
  for (std::size_t i = 0; i < values.size(); ++i) {
    const std::uint64_t height =
        values[i] == 0 ? 0 : std::max<std::uint64_t>(1, values[i] * 90 / most);
    svg += "<rect x=\"" + std::to_string(static_cast<int>(i) * kWidth + kWidth / 8) + "\" y=\"" +
           std::to_string(96 - height) + "\" width=\"" + std::to_string(kWidth * 3 / 4) +
           "\" height=\"" + std::to_string(height) + "\"><title>" + names[i] + ": " +
           std::to_string(values[i]) + (values[i] == 1 ? " call" : " calls") + "</title></rect>\n";
  }
  svg += "</g>\n<g fill=\"currentColor\" font-size=\"24\" text-anchor=\"middle\">\n";
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (labels[i].empty()) continue;
    svg += "<text x=\"" + std::to_string(static_cast<int>(i) * kWidth + kWidth / 2) +
           "\" y=\"120\">" + labels[i] + "</text>\n";
  }
  return svg + "</g>\n</svg></figure>\n";
}

// "Jan 04" for a day number.
std::string DayName(std::int32_t dayNumber) {
  const util::Date date = util::DateOfDayNumber(dayNumber);
  std::string name(util::MonthNames[date.month].substr(0, 3));
  return name.append(date.day < 10 ? " 0" : " ").append(std::to_string(date.day));
}

// The board's totals, when the page was made, and the two charts of the last 30 days.
std::string AboutHtml(const input::ConfigRecord& config, const list::HistorySummary& history,
                      const PageOfBoard& about) {
  std::vector<std::uint64_t> hours(history.perHour.begin(), history.perHour.end());
  std::vector<std::string> hourLabels(24), hourNames(24);
  for (std::size_t hour = 0; hour < 24; ++hour) {
    if (hour % 6 == 0) hourLabels[hour] = std::to_string(hour);
    hourNames[hour] = std::string(hour < 10 ? "0" : "").append(std::to_string(hour)).append(":00");
  }
  std::vector<std::uint64_t> days(history.perDay.begin(), history.perDay.end());
  std::vector<std::string> dayLabels(days.size()), dayNames(days.size());
  for (std::size_t day = 0; day < days.size(); ++day) {
    dayNames[day] = DayName(history.dayNumbers[day]);
    if (day % 7 == 1) dayLabels[day] = dayNames[day];
  }
  const std::string bars = std::string("f").append(
      std::to_string(config.frameAttribute < 0 ? 7 : config.frameAttribute % 16));
  return "<div class=\"about " + ColourClasses(config.headerAttribute) + "\">\n<p>" +
         util::WithThousands(history.total) + (history.total == 1 ? " call" : " calls") +
         " in all, " + util::WithThousands(history.today) +
         " of them today. This page was made at " + Escaped(about.madeAt) +
         ".</p>\n<div class=\"charts\">\n" +
         BarChart("Calls by the hour of the day, the last 30 days", hours, hourLabels, hourNames,
                  bars) +
         BarChart("Calls a day, the last 30 days", days, dayLabels, dayNames, bars) +
         "</div>\n</div>\n";
}

}  // namespace

std::string RenderHtmlPage(const input::ConfigRecord& config, const list::ListLines& lines,
                           const PageOfBoard& about) {
  const Screen screen = DescribeListScreen(config, lines, true);
  const list::ListedCalls* listed = about.history != nullptr ? &about.history->listed : nullptr;
  std::string html = PageHead(config, about);
  html += about.history != nullptr ? "<div class=\"page\">\n<div class=\"row\">\n" : "";
  html += "<div class=\"screen\">\n<pre class=\"back\" aria-hidden=\"true\">";
  const std::vector<CellRow> rows = Cells(screen);
  html += LayerHtml(rows, Layer::kBackgrounds);
  html += "</pre>\n<pre class=\"blocks\" aria-hidden=\"true\">";
  html += LayerHtml(rows, Layer::kBlocks);
  html += "</pre>\n<pre class=\"text\">";
  html += LayerHtml(rows, Layer::kLetters);
  html += "</pre>\n</div>\n";
  if (about.history != nullptr) {
    html += NumbersHtml(config, *listed) + "</div>\n";
  }
  html += PhoneListHtml(config, lines, listed);
  if (about.history != nullptr) html += AboutHtml(config, *about.history, about);
  html += about.history != nullptr ? "</div>\n" : "";
  html += "</body>\n</html>\n";
  return html;
}

}  // namespace tally::display
