#include "run/history_command.h"

#include "display/history_listing.h"
#include "files/board_files.h"
#include "files/process_end.h"
#include "files/run_time_error.h"
#include "list/call_history.h"
#include "platform/file_system.h"
#include "util/text.h"

namespace tally::run {

namespace {

struct Query {
  std::string name;  // in code page 437 and capitals; empty for every caller
  int since = 0;     // yyyymmdd; 0 for every day
  bool json = false;
};

std::string Capitals(std::string text) {
  for (char& c : text) {
    c = util::AsciiUpper(c);
  }
  return text;
}

// Whether the text holds `capitals` (in capitals), its own letters in either case.
bool HoldsIgnoringCase(std::string_view text, std::string_view capitals) {
  if (capitals.size() > text.size()) return false;
  for (std::size_t at = 0; at + capitals.size() <= text.size(); ++at) {
    std::size_t i = 0;
    while (i < capitals.size()) {
      const char c = text[at + i];
      if (util::AsciiUpper(c) != capitals[i]) break;
      ++i;
    }
    if (i == capitals.size()) return true;
  }
  return false;
}

// "2027-01-04" as 20270104; 0 where it is no such date.
int DateNumber(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return 0;
  int number = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i == 4 || i == 7) continue;
    if (text[i] < '0' || text[i] > '9') return 0;
    number = number * 10 + (text[i] - '0');
  }
  const int month = number / 100 % 100;
  const int day = number % 100;
  return month >= 1 && month <= 12 && day >= 1 && day <= 31 ? number : 0;
}

bool ReadQuery(const std::vector<std::string>& arguments, Query& query) {
  for (std::size_t at = 0; at < arguments.size(); ++at) {
    const std::string& word = arguments[at];
    const bool valued = at + 1 < arguments.size() && !arguments[at + 1].empty();
    if (word == "--json") {
      query.json = true;
    } else if (word == "--name" && valued) {
      query.name = Capitals(arguments[++at]);  // in code page 437, as the history's names are
    } else if (word == "--since" && valued && DateNumber(arguments[at + 1]) != 0) {
      query.since = DateNumber(arguments[++at]);
    } else {
      return false;
    }
  }
  return true;
}

// Output in blocks: a history of a million calls is printed in a few hundred writes.
struct Printer {
  std::string held;
  void Add(std::string_view text) {
    held += text;
    if (held.size() >= 64 * 1024) Flush();
  }
  void Flush() {
    if (const int error =
            platform::WriteBytes(platform::StandardOutput(), held.data(), held.size());
        error != 0) {
      files::FailOnOsError(error, "write failed", "standard output");
    }
    held.clear();
  }
};

[[noreturn]] void Refuse(std::string_view text, int exitCode) {
  const std::string line = "tally: " + std::string(text) + "\n";
  platform::WriteBytes(platform::StandardError(), line.data(), line.size());
  files::EndProcess(exitCode);
}

}  // namespace

void ListHistory(const std::vector<std::string>& arguments) {
  Query query;
  if (!ReadQuery(arguments, query)) {
    Refuse("--history takes --name TEXT, --since YYYY-MM-DD and --json; see tally --help", 2);
  }
  list::HistoryReader reader;
  if (const int error = list::OpenHistory(reader, files::kHistoryName); error != 0) {
    Refuse(platform::IsNoSuchFile(error)
               ? "TALLY.HIS is not here: HISTORY = ON in TALLY.OPT keeps the board's history"
               : "TALLY.HIS cannot be read (" + platform::DescribeOsError(error) + ")",
           1);
  }
  Printer out;
  out.Add(query.json ? "{\"calls\": [" : display::HistoryHeader());
  bool any = false;
  bool leftOff = false;
  list::HistoryCall call;
  for (std::string line; list::PreviousLine(reader, line);) {
    // A name looked for is looked for first in the line as it stands: only a line that may hold
    // it is read as a record, and its check made.
    if (!query.name.empty() && !HoldsIgnoringCase(list::NameInLine(line), query.name)) continue;
    if (!list::ParseHistoryLine(line, call)) continue;
    // Newest first: the first call before the day asked for ends the calls since it.
    if (query.since != 0 && call.year * 10000 + call.month * 100 + call.day < query.since) break;
    if (query.json) {
      out.Add(any ? ",\n  " : "\n  ");
      out.Add(display::HistoryJson(call));
    } else {
      display::AppendHistoryRow(out.held, call);
      out.Add("");
    }
    any = true;
    leftOff = leftOff || !call.leftOffBy.empty();
  }
  if (query.json) {
    out.Add(any ? "\n ]}\n" : "]}\n");
  } else if (!any) {
    out.Add("(no call)\n");
  } else if (leftOff) {
    out.Add("* kept off the list by a rule: the history keeps every call\n");
  }
  out.Flush();
  files::EndProcess(0);
}

}  // namespace tally::run
