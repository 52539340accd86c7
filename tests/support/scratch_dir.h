// A fresh directory for one test, removed with everything in it afterwards.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tally::testing {

class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  std::string PathOf(std::string_view name) const;

  void Write(std::string_view name, std::string_view bytes) const;
  std::string Read(std::string_view name) const;
  bool Exists(std::string_view name) const;
  void MakeDirectory(std::string_view name) const;
  // The names in the directory, or in one of its subdirectories, sorted.
  std::vector<std::string> Names(std::string_view subdirectory = ".") const;

 private:
  std::string path_;
};

// Makes the scratch directory the current one for the lifetime of the object.
class InDirectory {
 public:
  explicit InDirectory(const std::string& path);
  ~InDirectory();
  InDirectory(const InDirectory&) = delete;
  InDirectory& operator=(const InDirectory&) = delete;

 private:
  std::string previous_;
};

// Every name under the directory with what it is: the bytes of a file, the target of a link,
// or the kind of anything else; for telling whether a run touched anything.
std::map<std::string, std::string> Snapshot(const std::string& root);

// Where the two byte strings first differ, with a short hex window of each side.
std::string DescribeDifference(std::string_view want, std::string_view got);

}  // namespace tally::testing
