// The line-shape pass of the catalog check: the raw lines, for what the reader cannot tell.
#pragma once

#include <cstdint>
#include <memory>

#include "catalog/format/catalog_file.h"
#include "catalog/tools/check_report.h"

namespace quorvel {

// The raw lines of the file, read only as far as the report needs them: a finding for every line
// that holds other than four items and for the bytes of a line that do not decode. Only the
// findings of the lines read ahead of the report are held, so the memory does not grow with the
// file.
class LinePass {
 public:
  // With `fold_bytes`, the lines whose bytes do not decode are only counted: they follow from
  // one cause, told once.
  explicit LinePass(const CatalogFile& file, bool fold_bytes = false);
  ~LinePass();
  LinePass(const LinePass&) = delete;
  LinePass& operator=(const LinePass&) = delete;

  // Reads on until every finding before `line` and `rank` is known, and writes those in line
  // order as they are known. Throws CatalogError when the file cannot be read.
  void WriteBefore(int64_t line, Rank rank, const FindingSink& write);
  // The lines folded so far.
  int64_t folded() const;
  // Where the shift of the items that `line` is read in began; 0 where it is read unshifted.
  // Reads on past `line` and writes nothing. For lines in order.
  int64_t ShiftOf(int64_t line);

 private:
  struct State;
  const CatalogFile& file_;
  std::unique_ptr<State> state_;
};

// The line where the shift of the items that lasts to the end of the file began, or 0 when
// the last line ends a record: the file's shape read once more, finding nothing.
int64_t ShiftAtEnd(const CatalogFile& file);

}  // namespace quorvel
