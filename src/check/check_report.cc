#include "check/check_report.h"

#include <algorithm>
#include <cstdint>

#include "files/run_time_error.h"
#include "files/text_input.h"
#include "platform/command_line.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "util/cp437.h"
#include "util/line_ends.h"
#include "util/text.h"

namespace tally::check {

namespace {

constexpr std::size_t kSampleSize = 64 * 1024;  // enough of a file to tell its line ends

}  // namespace

std::string Escaped(std::string_view text, bool keepLineEnds) {
  std::string shown;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 0x20 && byte < 0x7F) || (keepLineEnds && c == '\n')) {
      shown += c;
    } else {
      shown += "\\x";
      shown += "0123456789ABCDEF"[byte >> 4];
      shown += "0123456789ABCDEF"[byte & 0xF];
    }
  }
  return shown;
}

namespace {

// Past this column a folded line goes on at its own indent: a table's second column starts
// before it.
constexpr std::size_t kWidestPathColumn = 40;

// Where a folded line goes on: under the text after a "- " or "Fix: " that begins it, or after
// the gap of two blanks that parts a table's columns; else at its own indent, as prose.
std::size_t ContinuedAt(std::string_view line, std::size_t indent) {
  const std::string_view text = line.substr(indent);
  if (text.starts_with("- ")) return indent + 2;
  if (text.starts_with("Fix: ")) return indent + 5;
  const std::size_t gap = text.find("  ");
  const std::size_t column = gap == std::string_view::npos ? gap : text.find_first_not_of(' ', gap);
  return column != std::string_view::npos && indent + column < kWidestPathColumn ? indent + column
                                                                                 : indent;
}

}  // namespace

std::string Folded(std::string_view text, std::size_t width) {
  std::string folded;
  for (const std::string_view whole : util::Lines(text)) {
    std::string line(whole);
    const std::size_t indent = line.find_first_not_of(' ');
    const std::string continued(indent == std::string::npos ? 0 : ContinuedAt(line, indent), ' ');
    std::size_t from = indent == std::string::npos ? line.size() : indent;
    while (line.size() > width) {
      std::size_t at = line.rfind(' ', width);
      if (at == std::string::npos || at <= from) at = line.find(' ', width);
      if (at == std::string::npos) break;
      folded.append(line, 0, at).append("\n");
      const std::size_t next = line.find_first_not_of(' ', at);
      line = continued + line.substr(next == std::string::npos ? line.size() : next);
      from = continued.size();
    }
    folded.append(line).append("\n");
  }
  if (!text.ends_with('\n') && !folded.empty()) folded.pop_back();
  return folded;
}

std::string Visible(std::string_view text) {
  // Joined by append: GCC 12 takes "x" + a temporary for an overlapping copy.
  std::string shown = "\"";
  shown.append(Escaped(text, false)).append("\"");
  return shown;
}

std::string InDirectory(const std::string& directory) {
  // As the system will look for it: "/srv/bbs/display/", not the "\\" a run adds after it.
  return directory.empty() ? "the current directory"
                           : "the directory " + Visible(platform::ShownPath(directory));
}

std::string FatalNote(files::FatalErrorCode code) {
  std::string note = "fatal error ";
  note += std::to_string(static_cast<int>(code));
  return note;
}

std::string Command(std::string_view option) {
  std::string command = platform::ProgramAsTyped();
  return command.append(" ").append(option);
}

void AddFile(Report& report, std::string_view path, const std::string& state) {
  report.files.emplace_back(platform::ShownPath(path), state);
}

namespace {

// Up to `limit` bytes of the open file, which it closes.
void ReadOpened(platform::FileHandle handle, std::uint64_t size, std::size_t limit,
                const std::string& opened, std::string& bytes) {
  bytes.assign(static_cast<std::size_t>(std::min<std::uint64_t>(size, limit)), '\0');
  std::size_t got = 0;
  while (got < bytes.size()) {
    std::size_t n = 0;
    if (const int failed = platform::ReadBytes(handle, bytes.data() + got, bytes.size() - got, n);
        failed != 0) {
      files::FailOnOsError(failed, "read failed", opened);
    }
    if (n == 0) break;
    got += n;
  }
  bytes.resize(got);
  platform::CloseFileHandle(handle);
}

}  // namespace

int ReadSample(std::string_view path, bool anyCase, std::string& bytes, std::string& opened) {
  platform::FileHandle handle = platform::kNoHandle;
  std::uint64_t size = 0;
  opened = path;
  const int error = anyCase ? files::OpenForReadingAnyCase(path, handle, size, opened)
                            : platform::OpenForReading(path, handle, size);
  if (error != 0) return error;
  ReadOpened(handle, size, kSampleSize, opened, bytes);
  return 0;
}

int ReadWhole(std::string_view path, std::string& bytes) {
  platform::FileHandle handle = platform::kNoHandle;
  std::uint64_t size = 0;
  if (const int error = platform::OpenForReading(path, handle, size); error != 0) return error;
  ReadOpened(handle, size, static_cast<std::size_t>(-1), std::string(path), bytes);
  return 0;
}

int OpensForReading(const std::string& path) {
  platform::FileHandle handle = platform::kNoHandle;
  std::uint64_t size = 0;
  const int error = platform::OpenForReading(path, handle, size);
  if (error == 0) platform::CloseFileHandle(handle);
  return error;
}

std::string OpenFailure(int error) {
  if (platform::IsNoSuchFile(error)) return "not there";
  if (platform::IsNotARegularFile(error)) return "is not a regular file";
  return "cannot be read by " + platform::ThisAccountName() + " (" +
         platform::DescribeOsError(error) + ")";
}

Problem CannotOpen(const std::string& shown, int error, files::FatalErrorCode fatal) {
  return {shown + " " + OpenFailure(error) + " (" + FatalNote(fatal) + ")",
          platform::IsNotARegularFile(error)
              ? "move what stands at " + shown + " away, and put the file there"
              : "give " + platform::ThisAccountName() + ", the account that runs tally, read " +
                    "permission on " + shown};
}

namespace {

// The host writes its files anew after each call: a copy mended now is gone with the next one.
constexpr std::string_view kHostWritesIt = "the host writes it anew after every call: ";

}  // namespace

void CheckLineEnds(Report& report, const std::string& path, std::string_view bytes,
                   std::string_view consequence, bool stops, WrittenBy writer) {
  if (!util::HasLfLineEnds(util::CountLineEnds(bytes))) return;
  const std::string shown = platform::ShownPath(path);
  Problem problem{
      shown +
          " has lines that end in LF alone, as another system's editor saves them;"
          " TALLY reads DOS text, whose lines end in CR LF, so it takes such lines"
          " for one: " +
          std::string(consequence),
      writer == WrittenBy::kSysop
          ? Command("--mend")
          : std::string(kHostWritesIt) +
                "set the host (or the door or tool that writes it) to end its lines in CR LF"};
  (stops ? report.stops : report.warnings).push_back(problem);
}

void CheckEncoding(Report& report, const std::string& path, std::string_view bytes,
                   WrittenBy writer) {
  // UTF-8 holds its letters beyond ASCII as sequences of two to four bytes of 0x80 and over;
  // code page 437 text seldom forms even one by chance, and a byte of 0x80 or over that starts
  // none says it is no UTF-8.
  std::size_t sequences = 0;
  std::size_t firstLine = std::string_view::npos;
  for (std::size_t at = 0; at < bytes.size();) {
    if (static_cast<unsigned char>(bytes[at]) < 0x80) {
      ++at;
      continue;
    }
    const std::size_t length = util::Utf8SequenceAt(bytes, at);
    if (length == 0) return;
    if (sequences++ == 0) firstLine = bytes.rfind('\n', at) + 1;
    at += length;
  }
  if (sequences == 0) return;
  std::string_view line = bytes.substr(firstLine);
  line = line.substr(0, line.find_first_of("\r\n"));
  const std::string shown = platform::ShownPath(path);
  std::string fix;
  std::string converted, missing;
  if (writer == WrittenBy::kHost) {
    fix = std::string(kHostWritesIt) +
          "set the host to write code page 437 (called OEM, DOS or PC-8 text by many tools)";
  } else if (util::Utf8ToCp437(bytes, converted, missing) || missing.empty()) {
    fix = Command("--mend");
  } else {
    fix = "replace each " + Visible(missing) +
          " (code page 437 has no such character) in an editor, then: " + Command("--mend");
  }
  report.warnings.push_back(
      {shown + " looks like UTF-8, as an editor of today saves it (" + Visible(line) +
           "): TALLY, the screens and the callers' terminals read code page 437, where each "
           "letter beyond ASCII shows as two or three other characters",
       fix});
}

void AppendProblems(std::string& text, std::string_view heading,
                    const std::vector<Problem>& problems) {
  if (problems.empty()) return;
  text += std::string(text.empty() ? "" : "\n") + std::string(heading) + "\n";  // no blank first
  for (const Problem& problem : problems) {
    text += "- " + problem.what + ".\n  Fix: " + problem.fix + "\n";
  }
}

std::string Verdict(const Report& report) {
  return report.stops.empty() ? "\nA run here would complete.\n"
                              : "\nA run here would not complete.\n";
}

std::string Finished(const Report& report) {
  std::string text = report.text;
  if (!report.files.empty()) {
    std::size_t width = 0;
    for (const auto& [path, state] : report.files) width = std::max(width, path.size());
    text += "\nFiles:\n";
    // Long paths leave no room for a column beside them: each state goes under its path.
    const bool stacked = width + 4 >= kWidestPathColumn;
    for (const auto& [path, state] : report.files) {
      text += stacked ? "  " + path + "\n      " + state + "\n"
                      : "  " + path + std::string(width + 2 - path.size(), ' ') + state + "\n";
    }
  }
  text += report.drive;
  AppendProblems(text, "Problems that would stop a run:", report.stops);
  AppendProblems(text, "Problems a run would live with:", report.warnings);
  return text + Verdict(report);
}

}  // namespace tally::check
