// The line builders against the way through UTF-16, and the UTF-16 lines a list takes against
// the UTF-8 text of the same lines.
#include "catalog/lines/list_lines.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "catalog/format/catalog_error.h"
#include "catalog/format/catalog_file.h"
#include "catalog/format/parallel_scan.h"
#include "catalog/format/record.h"
#include "catalog/lines/catalog_list.h"
#include "catalog/lines/held_lines.h"
#include "catalog/text/columns.h"
#include "catalog/text/cp932.h"
#include "catalog/text/fitted_text.h"
#include "catalog/text/utf8.h"
#include "catalog/text/width.h"
#include "tests/support/named_case.h"
#include "tests/support/random_text.h"
#include "tests/support/test_files.h"

namespace quorvel {
namespace {

using test::Cp932;

TEST(Cp932FitAll, RelativePathOfTheRawItems) {
  std::mt19937 rng(13);
  for (int i = 0; i < 3000; ++i) {
    const std::string group = test::RandomPieces(rng, test::Cp932EdgePieces(), 14),
                      file = test::RandomPieces(rng, test::Cp932EdgePieces(), 6);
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

// What a sink is handed, as one UTF-16 text: the lines of blocks, or the UTF-8 text decoded,
// each line followed by a line feed.
class JoinedLines : public LineSink {
 public:
  explicit JoinedLines(std::optional<Controls> text) : text_(text) {}
  std::optional<Controls> text() const override { return text_; }
  void Lines(LineBlock lines) override {
    for (size_t i = 0; i < lines.size(); ++i) {
      AppendUtf16(lines.Line(i), joined);
      joined += u'\n';
    }
  }
  void Text(std::string_view lines) override { joined += DecodeUtf8(lines); }

  std::u16string joined;

 private:
  std::optional<Controls> text_;
};

// The line of one form of a record, as the sink of that form takes it.
template <typename Add>
std::u16string LineIn(const ScannedRecord& raw, bool utf8, std::optional<Controls> text, Add add) {
  HeldLines lines;
  add(raw.items, utf8, text, lines);
  JoinedLines sink(text);
  lines.HandOn(0, lines.size(), sink);
  return sink.joined;
}

// Every record of a catalog, its catalog line and result line in each form.
class EveryForm : public ScanHandler {
 public:
  void Prepare(size_t, size_t, bool utf8) override { utf8_ = utf8; }
  void BeginChunk(size_t, size_t, std::string_view, uint64_t) override {}
  size_t EndChunk(size_t, size_t) override { return 0; }
  void Deliver(size_t) override {}

  void Record(size_t, size_t, const ScannedRecord& raw) override {
    CatalogRecord record;
    DecodeItem(raw.items[0], utf8_, record.GroupCode);
    DecodeItem(raw.items[1], utf8_, record.FileName);
    DecodeItem(raw.items[2], utf8_, record.Title);
    DecodeItem(raw.items[3], utf8_, record.Remarks);
    Check(raw, record, CatalogLine(record), kCatalogLineColumns, AddCatalogLine);
    Check(raw, record, ResultLine(record), kResultLineColumns, AddResultLine);
    ++records;
  }

  int records = 0;

 private:
  template <typename Add>
  void Check(const ScannedRecord& raw, const CatalogRecord& record, const std::u16string& plain,
             int columns, Add add) const {
    const std::u16string utf16 = LineIn(raw, utf8_, std::nullopt, add);
    const std::u16string kept = LineIn(raw, utf8_, Controls::kKept, add);
    const std::u16string spaces = LineIn(raw, utf8_, Controls::kSpaces, add);
    const std::string what = ToUtf8(record.Title) + " / " + ToUtf8(record.Remarks);
    // The list's line is the decoded text's, character for character, and the line of the
    // decoded record; under the rule on control characters it is the same line with a space for
    // each.
    EXPECT_EQ(utf16, kept) << what;
    EXPECT_EQ(utf16, plain + u'\n') << what;
    std::u16string spaced = plain;
    ControlsToSpaces(spaced);
    EXPECT_EQ(spaces, spaced + u'\n') << what;
    EXPECT_EQ(AnsiWidth(plain), columns) << what;
  }

  bool utf8_ = false;
};

struct FixtureCase : test::NamedCase<FixtureCase> {
  std::string file;
  bool utf8;
};

class FixtureLines : public testing::TestWithParam<FixtureCase> {};

TEST_P(FixtureLines, Utf16LinesAreTheDecodedUtf8Lines) {
  const CatalogFile file = OpenCatalogFile(QUORVEL_CORPUS_DIR + GetParam().file);
  EXPECT_EQ(file.utf8, GetParam().utf8);
  EveryForm forms;
  ScanOptions options;
  options.threads = 1;
  // A catalog that ends inside a record has its records before it.
  try {
    ScanCatalog(file, forms, options);
  } catch (const CatalogError&) {
  }
  EXPECT_GT(forms.records, 0);
}

TEST_P(FixtureLines, ListInBlocksIsTheListAsText) {
  const std::string path = QUORVEL_CORPUS_DIR + GetParam().file;
  JoinedLines blocks(std::nullopt), text(Controls::kKept);
  for (JoinedLines* sink : {&blocks, &text}) {
    try {
      LoadCatalogList(OpenCatalogFile(path), *sink);
    } catch (const CatalogError&) {
    }
  }
  EXPECT_FALSE(blocks.joined.empty());
  EXPECT_EQ(blocks.joined, text.joined);
}

INSTANTIATE_TEST_SUITE_P(Corpus, FixtureLines,
                         testing::Values(FixtureCase{"BlankLines", "blank_lines.csv", false},
                                         FixtureCase{"Demo", "demo.csv", false},
                                         FixtureCase{"DoubleByte", "double_byte.csv", false},
                                         FixtureCase{"InvalidBytes", "invalid_bytes.csv", false},
                                         FixtureCase{"LoneCr", "lone_cr.csv", false},
                                         FixtureCase{"LongPath", "long_path.csv", false},
                                         FixtureCase{"Quoted", "quoted.csv", false},
                                         FixtureCase{"Truncated", "truncated.csv", false},
                                         FixtureCase{"Unclosed", "unclosed.csv", false},
                                         FixtureCase{"Utf8Bom", "utf8_bom.csv", true},
                                         FixtureCase{"Utf8NoBom", "utf8_no_bom.csv", true}),
                         test::CaseName());

}  // namespace
}  // namespace quorvel
