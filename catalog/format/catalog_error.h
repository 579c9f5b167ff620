// A catalog that cannot be read.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace quorvel {

// The file, the line where the failing record began (0 when the failure is not tied to a line)
// and the cause, in Japanese. what() is the whole message.
class CatalogError : public std::runtime_error {
 public:
  CatalogError(std::string path, int64_t line, std::string cause);
  const std::string& path() const { return path_; }
  int64_t line() const { return line_; }
  const std::string& cause() const { return cause_; }

 private:
  std::string path_;
  int64_t line_;
  std::string cause_;
};

}  // namespace quorvel
