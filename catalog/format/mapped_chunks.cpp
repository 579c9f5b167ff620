// Chunks read through mappings, a section at a time.
#include "catalog/format/mapped_chunks.h"

#include <algorithm>
#include <utility>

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

bool MappedChunks::Whole(size_t k) {
  std::lock_guard lock(mutex_);
  return !sections_[k / per_section_].map.damaged();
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
