// Scratch folders for the tests: a catalog is written into one from raw CP932 bytes, so that
// the reader always sees exactly the bytes a user's file would hold.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quorvel::test {

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // The folder, ending in '/'.
  const std::string& path() const { return path_; }

  // Writes `bytes` to the file `name` inside the folder and returns its full path.
  std::string Write(const std::string& name, std::string_view bytes) const;

  // Writes the catalog file into the folder and returns its full path.
  std::string WriteCatalog(std::string_view bytes) const;

 private:
  std::string path_;
};

// The whole file at `path`, as bytes; empty when it cannot be read.
std::string Slurp(const std::string& path);

// The names in `folder`, hidden ones too, sorted.
std::vector<std::string> Entries(const std::string& folder);

// A small catalog of four records in two runs of one group and two more groups, as UTF-8: the
// tests write it as CP932 (Cp932).
extern const char* const kSampleCatalog;

// The UTF-16 text of a UTF-8 literal, for readable expectations.
std::u16string U(std::string_view utf8);

// What ICU's converter itself makes of CP932 bytes, with every invalid sequence turned into
// U+FFFD and the three control bytes ICU swaps (0x1A, 0x1C, 0x7F) mapped to themselves as in
// Microsoft's table: the plain decoding the program's tables are checked against.
std::u16string IcuDecodeCp932(std::string_view bytes);

// The CP932 bytes of a UTF-8 literal, encoded by ICU, for catalogs too long to write as escapes.
std::string Cp932(std::string_view utf8);

}  // namespace quorvel::test
