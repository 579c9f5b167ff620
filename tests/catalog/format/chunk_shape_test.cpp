// Chunk shapes: the shapes of the pieces of a text, composed in order, give what the item
// reader's steps give on the whole text one byte at a time, wherever the cuts fall (in a quote,
// between a CR and its LF, in a run of spaces or blank lines).
#include "catalog/format/chunk_shape.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "tests/support/random_text.h"

namespace quorvel {
namespace {

// The reader's state, the items of the current record and the line after the bytes, stepped
// one byte at a time from the start of a file.
Start ByteByByte(std::string_view bytes) {
  Start start;
  uint64_t items = 0;
  bool after_cr = false;
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    const uint8_t step = kSteps[start.state][c];
    start.state = step & 3;
    items += step >> 2;
    if (c == '\r' || (c == '\n' && !after_cr)) ++start.line;
    after_cr = c == '\r';
  }
  start.item = static_cast<uint8_t>(items % kItemsPerRecord);
  start.after_cr = after_cr;
  return start;
}

// The start after the text cut at `cuts`, by the shapes of its pieces.
Start Composed(std::string_view bytes, const std::vector<size_t>& cuts) {
  Start start;
  size_t from = 0;
  for (size_t cut : cuts) {
    start = After(start, ShapeOf(bytes.substr(from, cut - from)));
    from = cut;
  }
  return After(start, ShapeOf(bytes.substr(from)));
}

TEST(ChunkShape, PiecesComposeToTheWholeWherever) {
  const std::vector<std::string> pieces = {",",    "\"", " ",        "\r",   "\n",
                                           "\r\n", "a",  "\x82\xA0", "\"\"", "  \r\n"};
  std::mt19937 rng(5);
  for (int i = 0; i < 5000; ++i) {
    const std::string text = test::RandomPieces(rng, pieces, 24);
    std::vector<size_t> cuts;
    for (size_t at = 0; at < text.size(); ++at) {
      if (std::uniform_int_distribution<int>(0, 3)(rng) == 0) cuts.push_back(at);
    }
    const Start expected = ByteByByte(text);
    ASSERT_EQ(Composed(text, {}), expected) << text;
    ASSERT_EQ(Composed(text, cuts), expected) << text << " cut " << cuts.size() << " times";
  }
}

// The block widths this machine has.
std::vector<BlockWidth> Widths() {
  std::vector<BlockWidth> widths;
  for (const BlockWidth width : {BlockWidth::k32, BlockWidth::k64}) {
    if (width <= WidestBlocks()) widths.push_back(width);
  }
  return widths;
}

// The walk 64 bytes at a time gives the shape the walk item by item gives: the states, the items
// and the line ends, where the last record of each count begins and whether an item has text
// after its quote. Texts of a few blocks, of the bytes that change what a block holds: quotes
// that open an item, quotes within one and after one's closing quote, spaces before an item
// and after a line end, blank lines, line ends inside quotes, and runs of each across block
// edges.
TEST(ChunkShape, BlocksGiveTheShapeItemsGive) {
  const std::vector<std::string> pieces = {",",
                                           "\"",
                                           " ",
                                           "\r",
                                           "\n",
                                           "\r\n",
                                           "a",
                                           "\x82\xA0",
                                           "\"\"",
                                           "  \r\n",
                                           ", \"",
                                           "\"x\",",
                                           "\"a\"b",
                                           "ab\"c",
                                           "\n  \"",
                                           std::string(70, ' '),
                                           std::string(66, 'x'),
                                           "\"" + std::string(64, 'q') + "\"",
                                           "\r\n\r\n",
                                           "\",\""};
  // And items that stand as a catalog's do, whose blocks the masks tell whole.
  const std::vector<std::string> items = {"1A,",
                                          "f.txt,",
                                          "\"a,\r\nb\",",
                                          "\"\",",
                                          " \"x\"\r\n",
                                          "\r\n",
                                          "x\n",
                                          ",",
                                          "  ,",
                                          "\"" + std::string(40, 'q') + "\"\r",
                                          "\n\n  ",
                                          "ab cd  ,",
                                          std::string(70, 'y') + ",",
                                          std::string(150, 'w') + ",",
                                          "\"" + std::string(70, 'z') + "\"\r\n"};
  if (Widths().empty()) GTEST_SKIP() << "this machine walks item by item alone";
  std::mt19937 rng(11);
  for (int i = 0; i < 20000; ++i) {
    const std::string text = test::RandomPieces(rng, i % 2 ? pieces : items, 4 + i % 60);
    for (size_t from : {size_t{0}, size_t{1}, size_t{3}}) {
      if (from > text.size()) continue;
      const std::string_view bytes = std::string_view(text).substr(from);
      const Shape by_items = ShapeOf(bytes, BlockWidth::kNone);
      for (const BlockWidth width : Widths()) {
        ASSERT_EQ(ShapeOf(bytes, width), by_items) << static_cast<int>(width) << ": " << bytes;
      }
    }
  }
}

struct WalkCase {
  const char* bytes;
  uint8_t state;   // where the walk starts
  uint64_t items;  // the items of the current record ended before it
  size_t record;   // the first byte that begins a record, or the size
};

// The walk that finds where the next record begins passes over what the reader skips and the
// rest of a record begun before.
TEST(ChunkShape, WalkFindsTheFirstByteOfARecord) {
  const WalkCase cases[] = {
      {"  \r\n\r\n  1A,", kAfterLine, 0, 8},  // blank lines and spaces are skipped
      {"  ,x", kAfterComma, 0, 2},            // after a comma an empty item begins at the comma
      {"b\",c,d,e\r\n1A", kInQuote, 0, 10},   // the quote closes; three more items end it
      {"b\",c,d,e\r\n1A", kInQuote, 1, 7},    // one item before: e begins the next record
      {"x,y,z", kInItem, 1, 5},               // no record begins
  };
  for (const WalkCase& c : cases) {
    uint8_t state = c.state;
    uint64_t items = c.items;
    const std::string_view bytes(c.bytes);
    EXPECT_EQ(Walk<true>(bytes.data(), 0, bytes.size(), state, items), c.record) << c.bytes;
  }
}

// The record begins of p[at, n), walked record by record from the one at p[at]: the reference
// for LastRecordBegin.
std::vector<size_t> RecordBegins(const std::string_view bytes, uint8_t state) {
  std::vector<size_t> begins;
  for (size_t at = 0; at < bytes.size();) {
    begins.push_back(at);
    const uint8_t step = kSteps[state][static_cast<unsigned char>(bytes[at])];
    state = step & 3;
    uint64_t items = step >> 2;
    at = Walk<true>(bytes.data(), at + 1, bytes.size(), state, items);
  }
  return begins;
}

// From a record's first byte, the last record that begins up to a byte: over quotes with commas
// and line ends in them, blank lines, empty items and records across lines, for every byte of the
// text, in blocks of each width and item by item.
TEST(ChunkShape, LastRecordBeginForEveryByte) {
  struct Case {
    std::string bytes;
    uint8_t state;
  };
  std::string long_records;
  for (int i = 0; i < 12; ++i) {
    long_records += "1A,\"b,\r\n" + std::string(static_cast<size_t>(i * 9), 'x') +
                    "\",c,  d\r\n\r\n  ,,,\n\"q\"\"\",x\ry,z,w\n";
  }
  const Case cases[] = {
      {"1A,b,c,d\r\n2A,", kAfterLine},
      {"\"1\r\nA\",\"b,\",c, d\r\n\r\n  2A,b,c,d", kAfterLine},
      {"\r,b,c,d\n2A,,,\r\n3", kAfterComma},
      {long_records, kAfterLine},
  };
  std::vector<BlockWidth> widths = Widths();
  widths.push_back(BlockWidth::kNone);
  for (const Case& c : cases) {
    const std::vector<size_t> begins = RecordBegins(c.bytes, c.state);
    for (size_t to = 0; to < c.bytes.size(); ++to) {
      const size_t expected = *(std::upper_bound(begins.begin(), begins.end(), to) - 1);
      for (const BlockWidth width : widths) {
        EXPECT_EQ(LastRecordBegin(c.bytes.data(), 0, to, c.state, width), expected)
            << "to " << to << ", width " << static_cast<int>(width) << ": " << c.bytes;
      }
    }
  }
}

// From the checkpoints of a chunk's shape, the walk finds the record that holds a byte as the
// walk from the chunk's first record does, for chunks cut anywhere in a record; where one record
// runs on over the whole way from the checkpoint, it says so. Checkpoints 4 KiB apart, a record
// longer than that among them, quotes that hold commas and line ends, blank lines.
TEST(ChunkShape, CheckpointsFindTheRecords) {
  if (Widths().empty()) GTEST_SKIP() << "this machine walks item by item alone";
  std::mt19937 rng(5);
  std::string text;
  for (int i = 0; text.size() < 6 * kCheckpointBytes; ++i) {
    const size_t remark = i == 30 ? 3 * kCheckpointBytes / 2 : rng() % 90;
    text += "1A,\"f," + std::to_string(i) + "\r\n.txt\"," + std::string(rng() % 40, 'x') + ",\"" +
            std::string(remark, 'r') + "\"\"\"" + (i % 7 == 0 ? "\r\n\r\n  " : "\r\n");
  }
  const std::vector<size_t> begins = RecordBegins(text, kAfterLine);
  // At the file's start, in a quote, further into a record, in the long record.
  const size_t long_record = begins[30] + 200;
  for (const size_t cut : {size_t{0}, size_t{5}, begins[3] + 9, long_record}) {
    const std::string_view chunk = std::string_view(text).substr(cut);
    const Start start = ByteByByte(text.substr(0, cut));
    for (const BlockWidth width : Widths()) {
      Checkpoints checkpoints;
      const Shape shape = ShapeOf(chunk, width, &checkpoints);
      const int items = JoinedItems(start, shape);
      ASSERT_GE(items, 0) << "cut " << cut;
      ASSERT_GE(checkpoints.size(), 3u) << "cut " << cut;
      for (const Checkpoint& c : checkpoints) {
        for (size_t to = c.at; to < chunk.size();
             to += to < c.at + 2 * kCheckpointBytes ? 7 : 997) {
          const size_t last = *(std::upper_bound(begins.begin(), begins.end(), cut + to) - 1);
          const size_t expected = last >= cut + c.at ? last - cut : SIZE_MAX;
          ASSERT_EQ(
              LastRecordBeginFrom(chunk.data(), c.at, to, c.state,
                                  static_cast<uint8_t>((items + c.items) % kItemsPerRecord), width),
              expected)
              << "cut " << cut << ", checkpoint " << c.at << ", to " << to;
        }
      }
    }
    Checkpoints none;
    ShapeOf(chunk, BlockWidth::kNone, &none);
    EXPECT_TRUE(none.empty());
  }
  // A chunk that begins in a quote closed in none of its bytes: its walk never stands with the
  // others', and their checkpoints tell nothing of it.
  const std::string open = "1A,\"" + std::string(3 * kCheckpointBytes, 'q');
  Checkpoints checkpoints;
  const Shape shape = ShapeOf(std::string_view(open).substr(5), &checkpoints);
  EXPECT_EQ(JoinedItems(ByteByByte(open.substr(0, 5)), shape), -1);
}

}  // namespace
}  // namespace quorvel
