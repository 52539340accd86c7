#include <string>
#include <vector>

#include "platform/process.h"
#include "watch/watcher.h"

int main(int argc, char** argv) {
  tally::platform::GuardStandardStreams();
  return tally::watch::WatchMain(std::vector<std::string>(argv + 1, argv + argc));
}
