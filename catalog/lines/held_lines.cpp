// Held lines.
#include "catalog/lines/held_lines.h"

#include <cstddef>
#include <utility>

namespace quorvel {

LineBuffers::Buffer LineBuffers::Take() {
  std::lock_guard lock(mutex_);
  if (free_.empty()) return {};
  Buffer buffer = std::move(free_.back());
  free_.pop_back();
  return buffer;
}

void LineBuffers::GiveBack(Buffer buffer) {
  std::lock_guard lock(mutex_);
  free_.push_back(std::move(buffer));
}

namespace {

// No more room than an empty string's own: the buffer went with the lines written out.
bool Spent(const std::string& bytes) { return bytes.capacity() <= std::string().capacity(); }

}  // namespace

void HeldLines::Clear(LineBuffers* buffers) {
  bytes_.clear();
  ends_.clear();
  buffers_ = buffers;
}

void HeldLines::Add(std::string_view line, bool text) {
  // A buffer is taken only for lines, so that a chunk without any keeps none.
  if (ends_.empty() && buffers_ && Spent(bytes_)) {
    LineBuffers::Buffer buffer = buffers_->Take();
    bytes_ = std::move(buffer.bytes);
    ends_ = std::move(buffer.ends);
    bytes_.clear();
    ends_.clear();
  }
  text_ = text;
  bytes_.append(line);
  if (text) bytes_.push_back('\n');
  ends_.push_back(bytes_.size());
}

void HeldLines::Trim() {
  if (text_) return;
  bytes_.shrink_to_fit();
  ends_.shrink_to_fit();
}

void HeldLines::HandOn(size_t from, size_t to, LineSink& sink) {
  if (from >= to) return;
  if (text_) {
    const size_t begin = from == 0 ? 0 : ends_[from - 1];
    sink.Text(std::string_view(bytes_).substr(begin, ends_[to - 1] - begin));
  } else {
    sink.Lines(Block(from, to));
  }
}

void HeldLines::LetGo() {
  if (!buffers_ || !text_ || Spent(bytes_)) return;
  buffers_->GiveBack(
      {std::exchange(bytes_, std::string()), std::exchange(ends_, std::vector<size_t>())});
}

LineBlock HeldLines::Block(size_t from, size_t to) {
  LineBlock block;
  const size_t begin = from == 0 ? 0 : ends_[from - 1];
  // The last lines take the buffer along; lines before a warning take a copy of their own.
  if (to == ends_.size()) {
    block.text = std::move(bytes_);
    block.begin = begin;
    // Their ends go along too. Made anew on the caller's thread, they grew its heap for every
    // chunk, a change of the process's mappings that waits for the page faults of every worker.
    block.ends = std::move(ends_);
    block.ends.erase(block.ends.begin(), block.ends.begin() + static_cast<ptrdiff_t>(from));
    return block;
  }
  block.text.assign(bytes_, begin, ends_[to - 1] - begin);
  block.ends.reserve(to - from);
  for (size_t i = from; i < to; ++i) block.ends.push_back(ends_[i] - begin);
  return block;
}

}  // namespace quorvel
