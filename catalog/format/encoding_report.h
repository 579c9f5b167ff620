// How a catalog was read, UTF-8 or CP932, and why, for its author: the check says it first, so
// that a file read otherwise than meant is told once, at its cause, and not through every line
// it garbles.
#pragma once

#include <cstdint>
#include <string>

#include "catalog/format/catalog_file.h"

namespace quorvel {

struct EncodingReport {
  bool utf8 = false;  // as the file was read
  bool byte_order_mark = false;
  bool ascii_only = false;           // nothing but ASCII: either reading is the same
  bool katakana_pairs_only = false;  // valid UTF-8, but only pairs CP932 reads as katakana
  // Read as CP932, though UTF-8 but for a few bytes: how many, and the first one.
  bool nearly_utf8 = false;
  uint64_t bad_utf8 = 0;
  int64_t first_bad_line = 0;
  uint64_t first_bad_column = 0;  // 1-based, in bytes
  unsigned char first_bad_byte = 0;
};

// Reads the file through once more to tell the above. Throws CatalogError when it cannot.
EncodingReport DescribeEncoding(const CatalogFile& file);

// What the report says, in Japanese: 「UTF-8 として読みました（…）」 or 「シフトJIS
// として読みました…」.
std::string EncodingText(const EncodingReport& report);

}  // namespace quorvel
