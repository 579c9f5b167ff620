// A chunk's lines as the sink takes them, and their buffer passed on to the next chunk once they
// are written out, so that the lines take the memory of the chunks under way, not of every chunk
// the scan has a place for.
#include "catalog/lines/held_lines.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvel {
namespace {

class Written : public LineSink {
 public:
  std::optional<Controls> text() const override { return Controls::kKept; }
  void Text(std::string_view lines) override { written += lines; }
  std::string written;
};

constexpr size_t kRoom = 100 * 1001;

// A chunk of 100 lines of 1,000 bytes, handed on in two parts, as the lines before and after a
// warning are, and let go.
void WrittenOut(HeldLines& chunk, LineBuffers& buffers, Written& sink) {
  chunk.Clear(&buffers);
  for (int i = 0; i < 100; ++i) chunk.Add(std::string(1000, 'x'), true);
  chunk.HandOn(0, 40, sink);
  chunk.HandOn(40, 100, sink);
  chunk.LetGo();
}

TEST(HeldLines, TextWrittenOutLeavesItsBufferToTheNextChunkWithLines) {
  LineBuffers buffers;
  Written sink;
  HeldLines chunk;
  WrittenOut(chunk, buffers, sink);
  std::string all;
  for (int i = 0; i < 100; ++i) all += std::string(1000, 'x') + "\n";
  EXPECT_EQ(sink.written, all);

  // The next chunk's first line takes that buffer, with its room and none of its lines.
  HeldLines next;
  next.Clear(&buffers);
  next.Add("一行", true);
  EXPECT_EQ(next.size(), 1u);
  EXPECT_LT(buffers.Take().bytes.capacity(), kRoom);
  Written again;
  next.HandOn(0, 1, again);
  next.LetGo();
  EXPECT_EQ(again.written, "一行\n");
  EXPECT_GE(buffers.Take().bytes.capacity(), kRoom);
}

TEST(HeldLines, AChunkWithoutLinesTakesNoBuffer) {
  LineBuffers buffers;
  Written sink;
  HeldLines chunk;
  WrittenOut(chunk, buffers, sink);
  HeldLines empty;
  empty.Clear(&buffers);
  empty.HandOn(0, 0, sink);
  empty.LetGo();
  EXPECT_GE(buffers.Take().bytes.capacity(), kRoom);
}

TEST(HeldLines, LinesForABlockTakeTheirBufferAlong) {
  LineBuffers buffers;
  HeldLines chunk;
  chunk.Clear(&buffers);
  chunk.Add("一", false);
  chunk.Add("二", false);
  class Blocks : public LineSink {
   public:
    void Lines(LineBlock lines) override { blocks.push_back(std::move(lines)); }
    std::vector<LineBlock> blocks;
  } sink;
  chunk.HandOn(0, 2, sink);
  chunk.LetGo();
  ASSERT_EQ(sink.blocks.size(), 1u);
  EXPECT_EQ(sink.blocks[0].Line(0), "一");
  EXPECT_EQ(sink.blocks[0].Line(1), "二");
  // The list keeps the lines, and their buffer with them.
  EXPECT_LT(buffers.Take().bytes.capacity(), size_t{16});
}

}  // namespace
}  // namespace quorvel
