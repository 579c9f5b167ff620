// Chunks read through mappings, a section at a time.
#include "catalog/format/mapped_chunks.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "catalog/format/grammar.h"

namespace quorvel {

MappedChunks::MappedChunks(const CatalogFile& file, size_t chunk, size_t chunks, size_t after,
                           uint64_t section_bytes)
    : file_(file),
      chunk_(chunk),
      chunks_(chunks),
      after_(after),
      per_section_(static_cast<size_t>(std::max<uint64_t>(section_bytes / chunk, 1))),
      sections_((chunks + per_section_ - 1) / per_section_) {}

const char* MappedChunks::Chunk(size_t k, size_t size) {
  const uint64_t begin = file_.begin + static_cast<uint64_t>(k) * chunk_;
  std::lock_guard lock(mutex_);
  Section& section = sections_[k / per_section_];
  if (!section.tried) {
    section.tried = true;
    const uint64_t first =
        file_.begin + static_cast<uint64_t>(k / per_section_) * per_section_ * chunk_;
    const uint64_t bytes =
        std::min<uint64_t>(uint64_t{per_section_} * chunk_ + after_, file_.end - first);
    section.map = MappedFile(file_.fd.get(), first, static_cast<size_t>(bytes));
  }
  if (!section.map.valid() || begin + size > section.map.first() + section.map.size()) {
    return nullptr;
  }
  return section.map.data() + (begin - section.map.first());
}

std::optional<std::string> MappedChunks::Failure(size_t k, size_t size) {
  const uint64_t end = file_.begin + static_cast<uint64_t>(k) * chunk_ + size;
  struct stat st {};
  if (::fstat(file_.fd.get(), &st) != 0) return ReadFailure(errno);
  const auto now = static_cast<uint64_t>(st.st_size);
  if (now < std::min(end + after_, file_.end)) return ShortenedWhileRead();
  bool damaged;
  {
    std::lock_guard lock(mutex_);
    damaged = sections_[k / per_section_].map.damaged();
  }
  // The pages lost past a new end were no part of this chunk; lost where the file still is, the
  // disk could not give them.
  if (!damaged || now < file_.end) return std::nullopt;
  return ReadFailure(EIO);
}

void MappedChunks::Done(size_t k) {
  const size_t s = k / per_section_;
  MappedFile gone;
  {
    std::lock_guard lock(mutex_);
    Section& section = sections_[s];
    const size_t in_section = std::min(per_section_, chunks_ - s * per_section_);
    if (++section.done == in_section) gone = std::move(section.map);
  }
  // Unmapped after the lock: the other workers map and read on meanwhile.
}

}  // namespace quorvel
