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

TEST(HeldLines, TextWrittenOutLeavesItsBufferToTheNextChunk) {
  LineBuffers buffers;
  Written sink;
  HeldLines chunk;
  chunk.Clear(&buffers);
  const std::string line(1000, 'x');
  for (int i = 0; i < 100; ++i) chunk.Add(line, true);
  // Handed on in two parts, as the lines before and after a warning are: the first part keeps
  // the buffer, the last leaves it.
  chunk.HandOn(0, 40, sink, &buffers);
  EXPECT_EQ(sink.written.size(), 40u * 1001);
  chunk.HandOn(40, 100, sink, &buffers);
  EXPECT_EQ(sink.written, [&] {
    std::string all;
    for (int i = 0; i < 100; ++i) all += line + "\n";
    return all;
  }());

  // The next chunk takes that buffer, with its room and none of its lines.
  HeldLines next;
  next.Clear(&buffers);
  EXPECT_EQ(next.size(), 0u);
  EXPECT_EQ(buffers.Take().bytes.capacity(), std::string().capacity());
  next.Add("一行", true);
  Written again;
  next.HandOn(0, 1, again, &buffers);
  EXPECT_EQ(again.written, "一行\n");
  const LineBuffers::Buffer left = buffers.Take();
  EXPECT_GE(left.bytes.capacity(), 100u * 1001);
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
  chunk.HandOn(0, 2, sink, &buffers);
  ASSERT_EQ(sink.blocks.size(), 1u);
  EXPECT_EQ(sink.blocks[0].Line(0), "一");
  EXPECT_EQ(sink.blocks[0].Line(1), "二");
  // The list keeps the lines, and their buffer with them.
  EXPECT_EQ(buffers.Take().bytes.capacity(), std::string().capacity());
}

}  // namespace
}  // namespace quorvel
