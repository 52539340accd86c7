#include "input/options.h"

#include <iterator>

#include "files/run_time_error.h"
#include "files/text_input.h"
#include "input/level_rule.h"
#include "util/integer.h"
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
      name += util::AsciiUpper(c);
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

// The settings: their names, what each takes, and its default, in the words of a problem.
struct Setting {
  std::string_view name;
  std::string_view takes;
  std::string_view byDefault;
};
constexpr Setting kSettings[] = {
    {"HISTORY", "ON or OFF", "OFF"},
    {"HISTORY LENGTH", "a number of calls from 10 to 10,000,000", "100000"},
    {"NUMBER SCREENS", "a DOS name of one to eight letters and digits, or OFF", "OFF"},
    {"PAGE REFRESH", "a number of seconds from 10 to 86400, or OFF", "OFF"},
    {"LEAVE OFF LEVEL", "a security level from -32768 to 32767 and <, = or >, such as 10<", "none"},
    {"LEAVE OFF NAME", "a caller's name", "none"},
    {"LEAVE OFF LOCAL", "YES or NO", "NO"},
    {"ROLL UP", "a period of 1 minute to 7 days, such as 30 minutes, 2 hours or 1 day, or OFF",
     "OFF"},
};

const Setting* SettingNamed(std::string_view name) {
  for (const Setting& setting : kSettings) {
    if (setting.name == name) return &setting;
  }
  return nullptr;
}

// "30 minutes", "2 hours", "1 day": its minutes, a week at most; false for anything else.
bool Period(std::string_view value, int& minutes) {
  const std::string words = Normal(value);
  std::size_t at = 0;
  long number = 0;
  for (; at < words.size() && words[at] >= '0' && words[at] <= '9' && number < 100000; ++at) {
    number = number * 10 + (words[at] - '0');
  }
  const std::string unit = util::TrimBoth(std::string_view(words).substr(at));
  const long each = unit == "MINUTE" || unit == "MINUTES" || unit == "MIN" ? 1
                    : unit == "HOUR" || unit == "HOURS"                    ? 60
                    : unit == "DAY" || unit == "DAYS"                      ? 24 * 60
                                                                           : 0;
  if (at == 0 || number == 0 || each == 0 || number * each > kLongestRollUp) return false;
  minutes = static_cast<int>(number * each);
  return true;
}

// A rule in line 8's form whose number is one, and one relation: "10<", "-1>", "255=".
bool LevelRuleText(std::string_view value, std::string& rule) {
  const LevelRule read = ReadLevelRule(value);
  const util::IntegerReading number = util::ReadInteger(util::TrimRight(read.limitText));
  if (read.relation == 0 || read.limitText.size() + 1 != value.size() || !read.limitIsNumber ||
      number.errorPosition != 0 || number.value < -32768 || number.value > 32767) {
    return false;
  }
  rule = value;
  return true;
}

// The value of one of the history's settings: false, and the setting back at its default,
// where the value is none.
bool TakeHistoryValue(OptionsRecord& options, std::string_view name, std::string_view value) {
  const OptionsRecord defaults;
  bool taken = false;
  bool on = true;
  if (name == "HISTORY") {
    taken = Switch(value, options.history);
    if (!taken) options.history = defaults.history;
  } else if (name == "HISTORY LENGTH") {
    taken = Count(value, kShortestHistory, kLongestHistory, options.historyLength);
    if (!taken) options.historyLength = defaults.historyLength;
  } else if (name == "NUMBER SCREENS") {
    taken = (Switch(value, on) && !on) || DosName(value, options.numberScreens);
    if (!taken || !on) options.numberScreens = defaults.numberScreens;
  } else if (name == "PAGE REFRESH") {
    std::uint64_t seconds = 0;
    taken = (Switch(value, on) && !on) || Count(value, kSoonestRefresh, kLatestRefresh, seconds) ||
            Normal(value) == "0";
    options.pageRefresh = taken ? static_cast<int>(seconds) : defaults.pageRefresh;
  }
  return taken;
}

// The value of one of the list's rules: false where it is none; a rule that is none adds
// nothing, a switch or a period goes back to its default.
bool TakeRuleValue(OptionsRecord& options, std::string_view name, std::string_view value) {
  bool taken = false;
  if (name == "LEAVE OFF LEVEL") {
    std::string rule;
    taken = LevelRuleText(value, rule);
    if (taken) options.leaveOffLevels.push_back(rule);
  } else if (name == "LEAVE OFF NAME") {
    // Trimmed and cut as the door file's name is.
    const std::string trimmed = util::Cut(util::TrimBoth(value), 22);
    taken = !trimmed.empty();
    if (taken) options.leaveOffNames.push_back(trimmed);
  } else if (name == "LEAVE OFF LOCAL") {
    taken = Switch(value, options.leaveOffLocal);
    if (!taken) options.leaveOffLocal = false;
  } else if (name == "ROLL UP") {
    bool on = true;
    int minutes = 0;
    taken = (Switch(value, on) && !on) || Period(value, minutes);
    options.rollUpMinutes = taken ? minutes : 0;
  }
  return taken;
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
  const Setting* setting = SettingNamed(name);
  if (setting == nullptr) {
    std::string names;
    for (const Setting& known : kSettings) {
      names += names.empty() ? "" : &known == &kSettings[std::size(kSettings) - 1] ? " and " : ", ";
      names += known.name;
    }
    Problem(reading, lineNumber, line,
            "\"" + name + "\" is no setting of TALLY.OPT; a run passes the line over",
            "use one of " + names);
    return;
  }
  if (!TakeHistoryValue(reading.options, name, value) &&
      !TakeRuleValue(reading.options, name, value)) {
    // A rule that is none adds none; any other setting goes on with its default.
    const std::string instead = setting->byDefault == "none" ? "a run passes the line over"
                                                             : "a run goes on with its default, " +
                                                                   std::string(setting->byDefault);
    Problem(reading, lineNumber, line,
            name + " takes " + std::string(setting->takes) + ", not \"" + value + "\"; " + instead,
            "give " + name + " " + std::string(setting->takes));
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
