// An opener that records the paths it is asked to open, for the tests of what a line opens.
#pragma once

#include <string>
#include <vector>

#include "catalog/system/opener.h"

namespace quorvel::test {

class RecordingOpener : public Opener {
 public:
  void Open(const std::string& full_path) override { paths.push_back(full_path); }
  std::vector<std::string> paths;
};

}  // namespace quorvel::test
