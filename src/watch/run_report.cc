/*
 * Words what came of one run of the program as a single line of printable text. RunOutcome asks
 * FailureReason first and takes an empty answer to mean that the run completed; both draw on
 * RunWords for what the program printed. ReportLine puts time and directory before the outcome,
 * and WatcherLine gives the line its final form, escaped and cut. kOwnPrefix and kHalting must
 * match the program's own wording, since a failure with exit code 0 is told from the output alone.
 */
#include "watch/run_report.h"

#include <cstdio>
#include <cstring>

#include "platform/file_system.h"

namespace tally::watch {

namespace {

constexpr std::string_view kOwnPrefix = "tally: ";
constexpr std::string_view kHalting = " Program Halting!!!";
constexpr std::string_view kCut = " (cut)";

std::string_view Trimmed(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
  while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  return line;
}

}  // namespace

std::string WatcherLine(std::string_view text) {
  std::string line = "tally-watch: ";
  std::size_t fits = std::string::npos;  // where the line is cut, should it be too long
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    char escaped[5] = {c, '\0'};
    if (byte < 0x20 || byte >= 0x7F) std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
    // An escape is cut whole or not at all.
    if (fits == std::string::npos &&
        line.size() + std::strlen(escaped) > kReportWidth - kCut.size()) {
      // The last point at which " (cut)" still fits: 200 less its 6 characters is 194. Building
      // goes on, as a line that ends within 200 needs no cut.
      fits = line.size();
    }
    line += escaped;
  }
  if (line.size() > kReportWidth) {
    // A line past 200 characters has passed 194 too, so `fits` is set by now.
    line.resize(fits);
    line += kCut;
  }
  return line + "\n";
}

std::string ReportLine(std::string_view when, std::string_view directory,
                       std::string_view outcome) {
  std::string text(when);
  text.append(" ").append(directory).append(": ").append(outcome);
  return WatcherLine(text);
}

std::string RunWords(std::string_view output) {
  std::string words;
  while (!output.empty()) {
    const std::size_t end = output.find('\n');
    std::string_view line = Trimmed(output.substr(0, end));
    // Without a line end this was the last piece, and the empty view ends the loop.
    output = end == std::string_view::npos ? "" : output.substr(end + 1);
    if (line.starts_with(kOwnPrefix)) {
      line.remove_prefix(kOwnPrefix.size());
      if (line.ends_with(kHalting)) line.remove_suffix(kHalting.size());
    }
    line = Trimmed(line);
    if (line.empty()) continue;
    if (!words.empty()) words += "; ";
    words.append(line);
  }
  return words;
}

bool EndedOnFatalError(std::string_view output) {
  // A match counts where its own line starts with the prefix; otherwise the search moves on to the
  // next match.
  for (std::size_t at = output.find(kHalting); at != std::string_view::npos;
       at = output.find(kHalting, at + 1)) {
    const std::size_t lineStart = output.rfind('\n', at);
    const std::string_view line =
        output.substr(lineStart == std::string_view::npos ? 0 : lineStart + 1);
    if (line.starts_with(kOwnPrefix)) return true;
  }
  return false;
}

std::string FailureReason(const platform::ProgramRun& run, std::string_view program) {
  if (!run.started) {
    return "could not start " + std::string(program) + ": " +
           platform::DescribeOsError(run.startError);
  }
  const std::string words = RunWords(run.output);
  if (run.signalled) {
    return "killed by signal " + std::to_string(run.code) + " (" + platform::SignalName(run.code) +
           ")" + (words.empty() ? "" : ": " + words);
  }
  if (run.code != 0) {
    // A nonzero code is a failure even when nothing was printed, so the code then stands in for
    // the words.
    return words.empty() ? "exit code " + std::to_string(run.code) + " with no message" : words;
  }
  return EndedOnFatalError(run.output) ? words : "";
}

std::string RunOutcome(const platform::ProgramRun& run, std::string_view program) {
  if (const std::string why = FailureReason(run, program); !why.empty()) return "failed: " + why;
  const std::string words = RunWords(run.output);
  return words.empty() ? "done" : "done: " + words;
}

}  // namespace tally::watch
