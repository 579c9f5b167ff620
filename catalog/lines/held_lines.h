// The lines of one chunk of the catalog, held from the worker thread that makes them until the
// caller's thread hands them to the sink. They are made on the worker in the sink's form, so
// that the caller's thread only passes them on: text, each line with its line feed, for a sink
// of text, or otherwise the lines one after the other in one buffer, which the sink takes
// whole.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/lines/line_sink.h"

namespace quorvel {

// The buffers of chunks whose lines have been written out, for the chunks being made: the lines
// take the memory of the chunks under way and of those waiting to be written, not a chunk's for
// every place the scan keeps a chunk in. Shared by the threads.
class LineBuffers {
 public:
  struct Buffer {
    std::string bytes;
    std::vector<size_t> ends;
  };
  // A buffer with room from a chunk before, or an empty one.
  Buffer Take();
  void GiveBack(Buffer buffer);

 private:
  std::mutex mutex_;
  std::vector<Buffer> free_;
};

class HeldLines {
 public:
  // Holds no lines. Its first line takes a buffer from `buffers` where it has none of its own.
  void Clear(LineBuffers* buffers = nullptr);
  // A line written as UTF-8 (by a Cp932Fitter or a Utf8Fitter), without its line feed: for a
  // sink of text (`text`) or of blocks.
  void Add(std::string_view line, bool text);
  size_t size() const { return ends_.size(); }
  // Gives back the room lines for a block leave unused, on the worker that made them: they
  // keep their buffer as long as the list that takes them. Text passes its buffer on (LetGo).
  void Trim();
  // About the memory the lines take.
  size_t Bytes() const { return bytes_.size() + ends_.size() * sizeof(size_t); }
  // Hands lines [from, to) to the sink. Lines up to the last go to a sink of blocks with the
  // buffer itself, which leaves none to hand on after them.
  void HandOn(size_t from, size_t to, LineSink& sink);
  // Once the text is handed on: its buffer goes to the buffers Clear was given, for the chunks
  // being made.
  void LetGo();

 private:
  LineBlock Block(size_t from, size_t to);

  std::string bytes_;
  std::vector<size_t> ends_;  // where each line ends in bytes_
  bool text_ = false;         // the lines are text, each with its line feed
  LineBuffers* buffers_ = nullptr;
};

}  // namespace quorvel
