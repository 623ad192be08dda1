// A directory of a test's own under the test run's temporary directory, gone with the files
// in it when the test ends, so that no run meets another's files and none are left behind.
#pragma once

#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

namespace test_dir {

class TempDir {
 public:
  TempDir() = default;
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    if (path_.empty()) return;
    if (DIR* dir = opendir(path_.c_str())) {
      while (const dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") unlink(File(name).c_str());
      }
      closedir(dir);
    }
    rmdir(path_.c_str());
  }

  // Makes a new directory named after `name`; false if none could be made.
  bool Make(const std::string& name) {
    std::string pattern = ::testing::TempDir() + "kestrawl-" + name + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return false;
    path_ = pattern;
    return true;
  }
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace test_dir
