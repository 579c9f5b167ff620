// The line builders against the way through UTF-16.
#include "catalog/lines/list_lines.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "catalog/text/columns.h"
#include "catalog/text/cp932.h"
#include "catalog/text/utf8.h"
#include "tests/support/random_text.h"
#include "tests/support/test_files.h"

namespace quorvel {
namespace {

using test::Cp932;


TEST(Cp932FitAll, RelativePathOfTheRawItems) {
  std::mt19937 rng(13);
  for (int i = 0; i < 3000; ++i) {
    const std::string group = test::RandomPieces(rng, test::Cp932EdgePieces(), 14), file = test::RandomPieces(rng, test::Cp932EdgePieces(), 6);
    CatalogRecord record;
    record.GroupCode = DecodeCp932(group);
    record.FileName = DecodeCp932(file);
    std::string out(FittedBytes(31), '\0');
    Cp932Fitter fitter(out.data(), 31, Controls::kKept);
    AddRelativePath(fitter, group, file);
    out.resize(static_cast<size_t>(fitter.Finish() - out.data()));
    ASSERT_EQ(out, ToUtf8(FitColumns(RelativePath(record), 31)));
  }
}

}  // namespace
}  // namespace quorvel
