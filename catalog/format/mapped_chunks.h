// The chunks of a catalog read through mappings of the file rather than copied out of it: the
// file is mapped a section at a time, when the first chunk in a section is read, and a section
// goes once every chunk in it is done, so that a scan holds the sections its workers are in
// rather than the whole file (unless it reads every chunk once before).
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "catalog/format/catalog_file.h"
#include "catalog/system/mapped_file.h"

namespace quorvel {

class MappedChunks {
 public:
  // Chunks of `chunk` bytes from the file's first record byte on, `chunks` of them, mapped
  // `section_bytes` or so at a time, each with up to `after` bytes past it where the file has
  // them.
  MappedChunks(const CatalogFile& file, size_t chunk, size_t chunks, size_t after,
               uint64_t section_bytes);
  // The `size` bytes of chunk k, with the bytes after them readable past its end; null where its
  // section could not be mapped, and the chunk is to be read instead.
  const char* Chunk(size_t k, size_t size);
  // Why what chunk k read (its `size` bytes and those after) was not the file, if it was not: the
  // file is now shorter than that (a file cut short reads as zeros past its new end, up to the
  // end of that page without any fault), or a page of its section could not be read.
  std::optional<std::string> Failure(size_t k, size_t size);
  // Chunk k is done with: its section goes once every chunk in it is.
  void Done(size_t k);

 private:
  struct Section {
    MappedFile map;
    bool tried = false;
    size_t done = 0;
  };

  const CatalogFile& file_;
  const size_t chunk_;
  const size_t chunks_;
  const size_t after_;
  size_t per_section_;  // chunks
  std::mutex mutex_;
  std::vector<Section> sections_;
};

}  // namespace quorvel
