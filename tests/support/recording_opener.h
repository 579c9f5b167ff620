// An opener that records the paths it is asked to open or show in their folder, for the tests of
// what a line opens.
#pragma once

#include <string>
#include <vector>

#include "catalog/system/opener.h"

namespace quorvel::test {

class RecordingOpener : public Opener {
 public:
  void Open(const std::string& full_path) override { paths.push_back(full_path); }
  void ShowInFolder(const std::string& full_path) override { shown.push_back(full_path); }
  std::vector<std::string> paths;
  std::vector<std::string> shown;  // the files whose folders were asked for
};

}  // namespace quorvel::test
