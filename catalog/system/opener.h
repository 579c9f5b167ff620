// The seam through which a file is opened with the application the desktop associates with its
// type, or its folder shown: the program's opener starts xdg-open, a test's records the path.
#pragma once

#include <string>

namespace quorvel {

class Opener {
 public:
  virtual ~Opener() = default;
  virtual void Open(const std::string& full_path) = 0;
  // Shows the folder that holds the file, in the file manager.
  virtual void ShowInFolder(const std::string& full_path) = 0;
};

}  // namespace quorvel
