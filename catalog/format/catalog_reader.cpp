// The sequential reader: the record parser of the parallel scan on one window of the file that
// reads on as a record needs, with the record starts found by the grammar's steps.
#include "catalog/format/catalog_reader.h"

#include <algorithm>

#include "catalog/format/catalog_error.h"
#include "catalog/format/chunk_shape.h"
#include "catalog/format/scan_kernels.h"

namespace quorvel {

CatalogReader::CatalogReader(const CatalogFile& file, size_t chunk_bytes)
    : file_(file), chunk_bytes_(std::max<size_t>(chunk_bytes, 1)), window_offset_(file.begin) {}

CatalogReader::CatalogReader(const std::string& path, size_t chunk_bytes)
    : owned_(OpenCatalogFile(path)),
      file_(*owned_),
      chunk_bytes_(std::max<size_t>(chunk_bytes, 1)),
      window_offset_(file_.begin) {}

void CatalogReader::CountLinesTo(size_t pos) {
  if (pos <= counted_) return;
  line_ +=
      static_cast<int64_t>(CountLineEnds(window_.data() + counted_, pos - counted_, after_cr_));
  after_cr_ = window_[pos - 1] == '\r';
  counted_ = pos;
}

void CatalogReader::DropRead() {
  CountLinesTo(pos_);
  window_.erase(0, pos_);
  window_offset_ += pos_;
  counted_ -= pos_;
  pos_ = 0;
}

bool CatalogReader::Next(CatalogRecord& record) {
  if (!NextRaw(raw_)) return false;
  DecodeRecord(raw_, record);
  return true;
}

bool CatalogReader::NextRaw(RawRecord& record) {
  if (ended_) return false;
  // A record needs only its own bytes: once the bytes read fill half a chunk, they go.
  if (pos_ >= chunk_bytes_ / 2) DropRead();
  Window w{&window_, window_offset_, true, chunk_bytes_, {}, {}};
  // The record begins at the first byte the reader does not skip: after a comma spaces, after a
  // line end blank lines too.
  for (;;) {
    uint8_t state = last_ == Separator::kComma ? kAfterComma : kAfterLine;
    uint64_t items = 0;
    pos_ = Walk<true>(window_.data(), pos_, window_.size(), state, items);
    if (pos_ < window_.size()) break;
    DropRead();
    w.offset = window_offset_;
    if (WindowByte(file_, w, 0) == kEof) {
      ended_ = true;
      return false;
    }
  }
  CountLinesTo(pos_);
  record_line_ = line_;
  if (ParseRecord(file_, w, pos_, parsed_) == Outcome::kFailed) {
    ended_ = true;
    throw CatalogError(file_.path, record_line_, parsed_.cause);
  }
  record.utf8 = file_.utf8;
  std::string* items[kItemsPerRecord] = {&record.GroupCode, &record.FileName, &record.Title,
                                         &record.Remarks};
  for (size_t i = 0; i < parsed_.items.size(); ++i) {
    const Span& item = parsed_.items[i];
    items[i]->assign(window_, item.begin, item.end - item.begin);
    items[i]->append(window_, item.tail_begin, item.tail_end - item.tail_begin);
  }
  pos_ = parsed_.next;
  last_ = parsed_.last;
  ended_ = last_ == Separator::kEnd;
  return true;
}

void ReadCatalog(const std::string& path,
                 const std::function<void(const CatalogRecord&, int64_t line)>& each,
                 size_t chunk_bytes) {
  CatalogReader reader(path, chunk_bytes);
  CatalogRecord record;
  while (reader.Next(record)) each(record, reader.RecordLine());
}

}  // namespace quorvel
