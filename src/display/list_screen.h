// The two screens of the list described once each, in the screen model: in colour (.CLR, and
// the web page) and plain (.BBS), which differ only in the colours, the empty rows and the
// node's fill.
#pragma once

#include "display/screen_model.h"
#include "input/config.h"
#include "list/caller_list.h"

namespace tally::display {

constexpr std::size_t kScreenLines = 20;

Screen DescribeListScreen(const input::ConfigRecord& config, const list::ListLines& lines,
                          bool colour);

}  // namespace tally::display
