#include "input/options.h"

#include "files/run_time_error.h"
#include "files/text_input.h"
#include "util/text.h"

namespace tally::input {

namespace {

// A file of options is a few lines; one of thousands is no options file.
constexpr int kMostLines = 1000;

// The name as it is compared: in capitals, a run of blanks as one.
std::string Normal(std::string_view text) {
  std::string name;
  for (const char c : util::TrimBoth(text)) {
    if (c == ' ' || c == '\t') {
      if (!name.empty() && name.back() != ' ') name += ' ';
    } else {
      name += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
  }
  return name;
}

bool Switch(std::string_view value, bool& on) {
  const std::string word = Normal(value);
  if (word != "ON" && word != "OFF" && word != "YES" && word != "NO") return false;
  on = word == "ON" || word == "YES";
  return true;
}

// A whole number, its thousands set apart by commas or not, from `low` to `high`.
bool Count(std::string_view value, std::uint64_t low, std::uint64_t high, std::uint64_t& count) {
  std::uint64_t number = 0;
  bool digits = false;
  for (const char c : value) {
    if (c == ',' && digits) continue;
    if (c < '0' || c > '9' || number > high) return false;
    number = number * 10 + static_cast<std::uint64_t>(c - '0');
    digits = true;
  }
  if (!digits || number < low || number > high) return false;
  count = number;
  return true;
}

// A DOS file's name without its extension: one to eight letters, digits, "_" or "-".
bool DosName(std::string_view value, std::string& name) {
  const std::string upper = Normal(value);
  if (upper.empty() || upper.size() > 8) return false;
  for (const char c : upper) {
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-')) return false;
  }
  name = upper;
  return true;
}

void Problem(OptionsReading& reading, int line, std::string_view text, std::string why,
             std::string fix) {
  reading.problems.push_back({line, std::string(text), std::move(why), std::move(fix)});
}

// A setting's value: false, and the setting back at its default, where the value is none.
bool TakeValue(OptionsRecord& options, const std::string& name, std::string_view value) {
  const OptionsRecord defaults;
  bool taken = false;
  if (name == "HISTORY") {
    taken = Switch(value, options.history);
    if (!taken) options.history = defaults.history;
  } else if (name == "HISTORY LENGTH") {
    taken = Count(value, kShortestHistory, kLongestHistory, options.historyLength);
    if (!taken) options.historyLength = defaults.historyLength;
  } else if (name == "NUMBER SCREENS") {
    bool on = true;
    taken = (Switch(value, on) && !on) || DosName(value, options.numberScreens);
    if (!taken || !on) options.numberScreens = defaults.numberScreens;
  } else if (name == "PAGE REFRESH") {
    std::uint64_t seconds = 0;
    bool on = true;
    taken = (Switch(value, on) && !on) || Count(value, kSoonestRefresh, kLatestRefresh, seconds) ||
            Normal(value) == "0";
    options.pageRefresh = taken ? static_cast<int>(seconds) : defaults.pageRefresh;
  }
  return taken;
}

// What a setting takes, for the fix of a value that is none.
std::string Takes(const std::string& name) {
  if (name == "HISTORY") return "ON or OFF";
  if (name == "HISTORY LENGTH") return "a number of calls from 10 to 10,000,000";
  if (name == "NUMBER SCREENS") return "a DOS name of one to eight letters and digits, or OFF";
  return "a number of seconds from 10 to 86400, or OFF";
}

// A setting's default, in its own words.
std::string Default(const std::string& name) {
  const OptionsRecord defaults;
  if (name == "HISTORY") return defaults.history ? "ON" : "OFF";
  if (name == "HISTORY LENGTH") return std::to_string(defaults.historyLength);
  if (name == "NUMBER SCREENS") return "OFF";
  return defaults.pageRefresh == 0 ? "OFF" : std::to_string(defaults.pageRefresh);
}

}  // namespace

void ApplyOptionLine(OptionsReading& reading, int lineNumber, std::string_view line) {
  std::string_view text = line.substr(0, line.find(';'));
  if (util::TrimBoth(text).empty()) return;
  const std::size_t equals = text.find('=');
  if (equals == std::string_view::npos) {
    Problem(reading, lineNumber, line,
            "is no setting: a setting is a name, \"=\" and its value; a run passes the line over",
            "write it as NAME = value, or begin it with \";\" to make it a note");
    return;
  }
  const std::string name = Normal(text.substr(0, equals));
  const std::string value = util::TrimBoth(text.substr(equals + 1));
  reading.settings.emplace_back(lineNumber, std::string(line));
  if (name != "HISTORY" && name != "HISTORY LENGTH" && name != "NUMBER SCREENS" &&
      name != "PAGE REFRESH") {
    Problem(reading, lineNumber, line,
            "\"" + name + "\" is no setting of TALLY.OPT; a run passes the line over",
            "use one of HISTORY, HISTORY LENGTH, NUMBER SCREENS and PAGE REFRESH");
    return;
  }
  if (!TakeValue(reading.options, name, value)) {
    Problem(reading, lineNumber, line,
            name + " takes " + Takes(name) + ", not \"" + value +
                "\"; a run goes on with its default, " + Default(name),
            "give " + name + " " + Takes(name));
  }
}

OptionsReading ReadOptionsFile() {
  OptionsReading reading;
  files::TextInput file;
  if (const int error = files::OpenText(file, kOptionsName); error != 0) {
    if (!platform::IsNoSuchFile(error)) reading.error = error;
    return reading;
  }
  reading.found = true;
  for (int line = 1; line <= kMostLines && !files::AtEnd(file); ++line) {
    ApplyOptionLine(reading, line, files::ReadLine(file));
  }
  files::CloseText(file);
  return reading;
}

void ReadOptions() {
  const OptionsReading reading = ReadOptionsFile();
  // A file that is there and cannot be read may keep the history: going on without it could put
  // a call on the list that the history lacks.
  if (reading.error != 0) files::FailOnOsError(reading.error, "cannot open", kOptionsName);
  Options = reading.options;
}

}  // namespace tally::input
