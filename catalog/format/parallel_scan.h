// The parallel scan of a catalog file: the file is cut into chunks, and every core reads them,
// finds the records in them and works on the records, while the caller's thread takes the
// results back chunk by chunk in catalog order. It reads the same items, fails with the same
// errors on the same lines and hands on the same records as CatalogReader.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "catalog/format/catalog_file.h"
#include "catalog/system/worker_pool.h"

namespace quorvel {

// How a scan is run. The defaults suit every catalog; the tests cut chunks of a few bytes.
struct ScanOptions {
  unsigned threads = 0;    // 0: every core this process may run on, as the memory allows
  size_t chunk_bytes = 0;  // 0: the default chunk, larger for a large file
  // The memory the workers share for the long records that run on past their chunks; 0: a
  // quarter of what the process may use (ProcessMemoryLimit). A record that does not fit
  // waits for the workers before it, so fewer of them work on long records at once, down to
  // one. An eighth of it, up to 256 MiB, is what the chunks' results may come to while the
  // encoding of a file is yet to be told (utf8_pending), before the caller's thread tells it by
  // reading the file itself.
  uint64_t memory_bytes = 0;
  // Runs `work` on a thread of its own at once, a new one or one kept for it (WorkerPool::Run);
  // the scan does not wait for it to end. Throws std::system_error when there is none, as
  // std::thread does. Empty: a std::thread, detached.
  std::function<void(std::function<void()>)> start_thread;
  // Whether the file is read through mappings of it where its file system allows (MayMapFile):
  // each chunk is then read where the page cache has it, not copied out. False: read with pread,
  // as a file on a share always is.
  bool map = true;
  uint64_t map_bytes = 0;  // how much of the file is mapped at a time; 0: 32 MiB
  // How long a worker shapes a mapped chunk before another, with nothing else to do, shapes it
  // again: a chunk of 1 MiB takes a quarter of a millisecond, and a worker whose core the
  // machine gave to another program took 5 to 20 ms, while every chunk after it waited. Zero:
  // at once, as the tests have it, so that chunks are shaped twice as often as can be.
  std::chrono::microseconds retake_after{1000};
};

// The options of a scan whose workers run on the threads of `pool`, which outlives the scan's
// caller.
ScanOptions ScanOptionsOn(WorkerPool& pool);

// The cores this process may run on: the hardware's, narrowed by its CPU affinity (taskset).
unsigned UsableCores();
// The workers a scan of a large file starts by default: one for each core but the one the
// caller's thread has, two at least, as the process's memory allows.
unsigned ScanWorkers();

class LineFinder;

// One record as the file holds it, before decoding.
struct ScannedRecord {
  std::string_view items[4];  // GroupCode, FileName, Title, Remarks
  uint64_t offset = 0;        // where the record begins in the file
  uint64_t end = 0;           // where its last item ends
  LineFinder* lines = nullptr;

  // The line the record begins on. Counted on demand: only warnings need it.
  int64_t Line() const;
};

// What a scan does with the records. BeginChunk, Record and EndChunk run on a worker thread,
// for one chunk at a time, with the chunk's slot and the worker's number (0 to workers - 1);
// the records' bytes stay valid until EndChunk returns. Deliver runs on the caller's thread,
// for each chunk's slot in catalog order, after its EndChunk; the slot is used for a later
// chunk only after that. When a record fails, Deliver still runs for the chunk it began in,
// with the records before it.
class ScanHandler {
 public:
  virtual ~ScanHandler() = default;
  // Before any chunk: the numbers of slots and workers, and whether the file is UTF-8. Once,
  // and once more, before any Deliver, where a file whose encoding was yet to be told
  // (utf8_pending) turns out to be CP932 and is read again from its start.
  virtual void Prepare(size_t slots, size_t workers, bool utf8) = 0;
  // The chunk's own bytes, which begin at `offset` in the file; a record may run on past them.
  virtual void BeginChunk(size_t slot, size_t worker, std::string_view bytes, uint64_t offset) = 0;
  virtual void Record(size_t slot, size_t worker, const ScannedRecord& record) = 0;
  // After BeginChunk, of the records that lie in the chunk's own bytes with the bytes of each of
  // their items standing together there: the first byte from `from` on, counted from the
  // chunk's start, that such a record must hold to matter; `from` where any may, SIZE_MAX
  // where none does. The scan passes over the records before it, but always hands on the
  // chunk's last record, the one that may run on past it. Asked with `from` growing.
  virtual size_t NextWanted(size_t /*slot*/, size_t /*worker*/, size_t from) { return from; }
  // Returns about how many bytes the slot holds until Deliver: the scan runs less far ahead of
  // the caller while much is held.
  virtual size_t EndChunk(size_t slot, size_t worker) = 0;
  virtual void Deliver(size_t slot) = 0;
  // About how many bytes the handler holds for each byte of a long record while it works on it.
  virtual unsigned BytesPerRecordByte() const { return 2; }
  // After a chunk that held a long record, once EndChunk has returned, and once the worker has
  // no chunk left: the worker lets go of what it kept, so that the memory goes back to the
  // system.
  virtual void LetGo(size_t /*worker*/) {}
};

// Scans the catalog file. Throws CatalogError as CatalogReader would, after the chunks before
// the failing record are delivered; the records before it in its own chunk are delivered too,
// and nothing after it. Throws ReadingCancelled once the file's progress is cancelled, after the
// chunks delivered before. Of a file whose encoding is yet to be told, nothing is delivered
// before the scan has told it.
void ScanCatalog(const CatalogFile& file, ScanHandler& handler, const ScanOptions& options = {});

}  // namespace quorvel
