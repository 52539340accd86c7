/*
 * Runs the watcher between guarding the standard streams and finishing its reports, and returns
 * its exit code.
 */
#include "platform/process.h"
#include "platform/watch.h"
#include "watch/watcher.h"

int main(int argc, char** argv) {
  tally::platform::GuardStandardStreams();
  const int code = tally::watch::WatchMain(tally::platform::WatcherArguments(argc, argv));
  tally::platform::FinishReports();
  return code;
}
