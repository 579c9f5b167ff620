// The parallel scan. Each chunk is read into its worker's buffer, or taken where the file is
// mapped, and walked twice while its bytes are in the cache. The first walk finds the chunk's
// shape: started from each of the states the item reader can stand in at its first byte, which
// state it ends in and how many items end in it. The walks from the different states soon stand in
// the same state, so this costs little more than one walk. A prefix over the chunks' shapes, in
// order, gives each chunk its true start: the state, how far into a record it begins and its line.
// The second walk starts there, skips what belongs to a record begun before, reads every record
// that begins in the chunk, the last one on into the bytes after it, and hands them to the handler.
// A worker whose chunk's start is not yet known reads and shapes the next chunk meanwhile, and
// walks its chunks again in order as their starts come. A chunk that holds nothing for the handler
// (a search's prefilter found no candidate in it) is not walked again: the first walk noted where
// its last record begins, and only that one is read. In a chunk that holds something, the records
// before the next byte the handler wants are walked over item by item, not read.
//
// A file whose encoding the opening left untold (utf8_pending) is read as UTF-8, its guess, and
// the first walk of each chunk checks its bytes as UTF-8 too, with the bytes after it that a
// sequence across the edge takes; the caller's thread joins the chunks' facts in order. Until
// they tell, no chunk is handed on: every chunk gets a slot of its own, and the workers run as
// far ahead as the results they hold allow. Where the file is UTF-8, or ASCII throughout, the
// lines held are right and go on; where it is not, the scan stops and the file is read again as
// CP932. Results that outgrow what may be held have the caller's thread tell the encoding by
// reading the file itself.
//
// A file on a disk of this machine is read through mappings of it (MappedChunks): a chunk is
// walked where the page cache has it, not copied out first. Such a file's encoding, where it is
// untold, is told before any record is read: the workers check every chunk as UTF-8 first, over
// the pages the walks read after, so the lines go out while the scan runs instead of all after
// its end. A file on a share is read with pread, and told as it is read.
#include "catalog/format/parallel_scan.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "catalog/format/catalog_error.h"
#include "catalog/format/chunk_shape.h"
#include "catalog/format/mapped_chunks.h"
#include "catalog/format/record_parser.h"
#include "catalog/format/scan_kernels.h"
#include "catalog/system/memory_budget.h"
#include "catalog/system/memory_limit.h"
#include "catalog/text/utf8.h"

namespace quorvel {
namespace {

// Large enough that handing chunks between the threads costs little against reading them (at
// 32 KiB a search with few matches spent a third of its time waking threads), small enough that
// a catalog of a few MiB still keeps every core busy.
constexpr size_t kDefaultChunk = size_t{128} << 10;
// A file this large is cut into chunks twice as large: half the hand-overs between the threads
// (a search of 151 MB that finds nothing took a third less time), while each worker still has
// scores of chunks. The results a chunk holds grow with it, so smaller files keep the default.
constexpr uint64_t kLargeFile = uint64_t{64} << 20;
constexpr size_t kLargeFileChunk = size_t{256} << 10;
// Read through mappings, such a file is cut into chunks of 1 MiB: the chunks workers read at once
// then less often share a page table, whose lock each page fault takes (with 256 KiB, a quarter
// of the samples of a search waited for it). A search of 151 MB that finds nothing took 31
// rather than 36 ms, one with 250,000 lines 157 rather than 167 ms.
constexpr size_t kLargeMappedChunk = size_t{1} << 20;
// How far the workers may run ahead of the chunk the caller's thread waits for, in chunks for
// each worker. A chunk that holds no results costs its slot alone, and the results of those
// that do are bounded by kHeldBytes, so the room is wide: a worker descheduled for a few
// milliseconds leaves the others that many chunks to do meanwhile.
constexpr size_t kSlotsPerThread = 32;
// The chunks a worker may have read and shaped while it waits for the start of the first: a
// worker whose chunk must wait for one before it (its worker descheduled, on a machine shared
// with other programs) reads on instead of sleeping. A chunk read through a mapping needs no
// buffer of its own (but where its section could not be mapped), so such a worker reads on
// further: with 8 rather than 2 a search of 151 MB that finds nothing took 39 rather than 50 ms
// on a machine whose cores were often taken.
constexpr size_t kChunksAhead = 2;
constexpr size_t kMappedChunksAhead = 8;
// The results of chunks done ahead of the caller that may wait for it, over all threads. Room
// for a few hundred chunks of lines: with 2 MiB, a search with 250,000 lines took twice as long
// on such a machine, every worker waiting on the one chunk whose core was taken from it.
constexpr size_t kHeldBytes = size_t{16} << 20;
// What the chunks may hold while the encoding is yet to be told.
constexpr size_t kDefaultUntoldHeld = size_t{256} << 20;
// How much of the file is mapped at a time, where it is read through mappings: a few sections
// for the chunks under way, mapped and let go a few dozen times in a large file, and no more
// than kMostSections in all.
constexpr uint64_t kMapBytes = uint64_t{32} << 20;
constexpr uint64_t kMostSections = 32;
// The least a record that runs on past its chunk reads of the bytes after it at a time.
constexpr size_t kFirstSpill = 4096;
// A record read past its chunk up to this size costs no more than the chunk: each worker has
// it to spare. A longer one takes from the scan's memory budget as it grows.
constexpr size_t kSpareSpill = size_t{1} << 20;
// What a worker holds between long records: its chunks, short spills, the handler's buffers.
constexpr uint64_t kWorkerBytes = uint64_t{8} << 20;
// The spill's string may have twice the record's bytes in it as it grows.
constexpr uint64_t kSpillPerRecordByte = 2;

// The memory a scan may use when the caller names none: a quarter of what the process may use,
// with what each worker thread costs against it.
struct Memory {
  uint64_t budget;
  uint64_t per_worker;
};

Memory MemoryFor(const ScanOptions& options) {
  if (options.memory_bytes > 0) return {options.memory_bytes, kWorkerBytes};
  // Read once: the limits are set before the program starts, and reading them takes longer
  // than a search of a small catalog.
  static const MemoryLimit limit = ProcessMemoryLimit();
  return {limit.bytes / 4, kWorkerBytes + (limit.address_space ? ThreadAddressSpace() : 0)};
}

std::thread StartThread(const ScanOptions& options, std::function<void()> work) {
  return options.start_thread ? options.start_thread(std::move(work))
                              : std::thread(std::move(work));
}

class Scan {
 public:
  // `utf8`, and whether that is only the guess of a file whose encoding is yet to be told.
  Scan(const CatalogFile& file, ScanHandler& handler, const ScanOptions& options, bool utf8,
       bool untold);
  ~Scan();
  // False where the file turned out not to be in the encoding guessed: nothing was handed on,
  // and the file is to be read again.
  bool Run();

 private:
  // What a worker reads a chunk into.
  struct Buffers {
    std::string bytes;
    std::string_view chunk;  // the chunk's bytes: in `bytes`, or where the file is mapped
    std::string spill;
    std::deque<std::string> joined;  // items with text after their closing quote
    uint64_t taken = 0;              // of the budget, for the chunk's long record
  };
  // A worker waiting for its chunk's start.
  struct Waiter {
    std::condition_variable cv;
    size_t chunk = SIZE_MAX;  // the chunk it waits for; SIZE_MAX while it does not wait
  };
  // A chunk's place between its worker and the caller's thread.
  struct Slot {
    std::exception_ptr failure;
    size_t held = 0;       // bytes of results the handler holds for it
    bool handled = false;  // the handler saw the chunk
  };

  // A chunk read and shaped, to be walked once its start is known.
  struct Shaped {
    size_t k;
    Buffers* buffers;
    bool shaped;  // false: it could not be read
  };

  void Work(size_t worker);
  void CheckChunks(size_t worker);
  bool TellFirst();
  // Whether chunk k may be taken now; with mutex_ held.
  bool CanTake() const {
    return !stop_ && next_ < chunks_ && next_ < delivered_ + slots_.size() &&
           (held_ < HeldLimit() || next_ == delivered_);
  }
  void ProcessChunk(size_t k, size_t worker);
  void LetGo(size_t worker);
  // Where chunk k stands in the file: its first byte, its size, and the bytes after it that a
  // UTF-8 sequence across its end may take.
  struct Place {
    uint64_t begin;
    size_t size;
    size_t after;
  };
  Place PlaceOf(size_t k) const;
  // The bytes of chunk k, with those after it: where the file is mapped (told to the progress
  // where `count`), or read into `b`.
  const char* ChunkBytes(size_t k, const Place& at, size_t after, Buffers& b, bool count);
  Shaped ShapeChunk(size_t k, Buffers& b);
  void FinishChunk(const Shaped& chunk, size_t worker);
  // Publishes the chunk's shape: the starts it completes are known then.
  void Publish(const Shaped& chunk);
  bool StartKnown(size_t k);
  // Whether chunk k's start is known, or never will be; with mutex_ held.
  bool StartSettled(size_t k) const { return stop_ || known_ >= k || blocked_; }
  bool WaitForStart(size_t k, size_t worker, Start& start);
  void WakeStarted();
  void Records(size_t k, size_t worker, Buffers& b, const Start& start);
  bool MaySkip(size_t k, const Start& start) const;
  size_t LastRecord(size_t k, const Start& start) const;
  size_t SkipUnwanted(size_t slot, size_t worker, const char* p, size_t at, size_t n,
                      uint8_t& state, size_t& record_bytes);
  void Hand(size_t k, size_t worker, Buffers& b, const Window& w, const Parsed& rec,
            uint64_t offset, LineFinder& lines);
  void Deliver(size_t k);
  bool Told(bool utf8, bool whole, size_t upto);
  size_t HeldLimit() const { return untold_ ? untold_held_ : kHeldBytes; }
  void Grow(size_t k, Buffers& b, size_t bytes);
  void GiveBack(size_t k, size_t worker, Buffers& b);
  // Frees what a chunk's long record and its joined items left in the buffers.
  static void Release(Buffers& b);

  const CatalogFile& file_;
  ScanHandler& handler_;
  const ScanOptions& options_;
  const bool utf8_;
  bool untold_;  // guarded by mutex_ once the workers run
  // The encoding is told before any chunk is read for its records: the workers check every
  // chunk first (CheckChunks), where the file is mapped and not too large.
  bool check_first_ = false;
  std::atomic<size_t> next_checked_{0};
  std::atomic<bool> check_failed_{false};  // a chunk is no UTF-8: the rest need no checking
  size_t checked_ = 0;                     // workers done checking; guarded by mutex_
  size_t untold_held_ = 0;                 // what the results may come to while untold
  std::vector<Utf8Piece> pieces_;          // of each chunk, while untold
  Utf8Pieces joined_;                      // the caller's thread's, of the chunks delivered to it
  size_t chunk_ = kDefaultChunk;
  size_t chunks_ = 0;
  Memory memory_;
  std::optional<MemoryBudget> budget_;  // for the long records, once the workers are counted
  std::vector<Slot> slots_;
  std::vector<Buffers> buffers_;  // ahead_ for each worker
  size_t ahead_ = kChunksAhead;
  std::vector<Shape> shapes_;
  std::vector<Start> starts_;

  std::mutex mutex_;
  std::condition_variable room_, done_cv_;
  std::unique_ptr<Waiter[]> waiters_;  // one for each worker
  size_t workers_ = 0;
  std::vector<uint8_t> shaped_;  // 0 not yet, 1 shaped, 2 could not be read
  std::vector<uint8_t> done_;
  size_t known_ = 0;      // the starts of chunks 0 to known_ are known
  bool blocked_ = false;  // a chunk could not be read: no chunk after it gets a start
  size_t next_ = 0;
  size_t delivered_ = 0;
  size_t waiting_for_ = SIZE_MAX;  // the chunk the caller's thread waits for
  size_t held_ = 0;                // bytes of results of chunks done and not yet delivered
  bool stop_ = false;
  std::vector<std::thread> threads_;
  std::optional<MappedChunks> mapped_;  // where the file is read through mappings of it
};

}  // namespace

class LineFinder {
 public:
  LineFinder(std::string_view bytes, uint64_t offset, int64_t line, bool after_cr)
      : bytes_(bytes), offset_(offset), first_line_(line), first_after_cr_(after_cr) {
    Reset();
  }

  // The line of a byte of the chunk; counted on from the last one asked for.
  int64_t At(uint64_t offset) {
    const size_t to = static_cast<size_t>(offset - offset_);
    if (to < pos_) Reset();
    line_ += static_cast<int64_t>(CountLineEnds(bytes_.data() + pos_, to - pos_, after_cr_));
    if (to > pos_) after_cr_ = bytes_[to - 1] == '\r';
    pos_ = to;
    return line_;
  }

 private:
  void Reset() {
    pos_ = 0;
    line_ = first_line_;
    after_cr_ = first_after_cr_;
  }

  std::string_view bytes_;
  uint64_t offset_;
  int64_t first_line_;
  bool first_after_cr_;
  size_t pos_ = 0;
  int64_t line_ = 1;
  bool after_cr_ = false;
};

int64_t ScannedRecord::Line() const { return lines->At(offset); }

unsigned UsableCores() {
  unsigned cores = std::thread::hardware_concurrency();
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int allowed = CPU_COUNT(&set);
    if (allowed > 0 && (cores == 0 || static_cast<unsigned>(allowed) < cores)) {
      cores = static_cast<unsigned>(allowed);
    }
  }
  return std::max(cores, 1u);
}

namespace {

Scan::Scan(const CatalogFile& file, ScanHandler& handler, const ScanOptions& options, bool utf8,
           bool untold)
    : file_(file),
      handler_(handler),
      options_(options),
      utf8_(utf8),
      untold_(untold),
      memory_(MemoryFor(options)) {
  const bool map = options_.map && MayMapFile(file_.fd.get());
  if (options_.chunk_bytes > 0) {
    chunk_ = options_.chunk_bytes;
  } else if (file_.end - file_.begin >= kLargeFile) {
    chunk_ = map ? kLargeMappedChunk : kLargeFileChunk;
  }
  chunks_ = static_cast<size_t>((file_.end - file_.begin + chunk_ - 1) / chunk_);
  if (map && chunks_ > 0) {
    // A large file in larger sections, so that a scan that maps them all (the check below) keeps
    // to a few dozen mappings.
    const uint64_t section = std::max(options_.map_bytes > 0 ? options_.map_bytes : kMapBytes,
                                      (file_.end - file_.begin) / kMostSections + 1);
    mapped_.emplace(file_, chunk_, chunks_, untold_ ? kLongestUtf8Sequence - 1 : 0, section);
    // The check leaves every page mapped for the reading after: only a file whose pages the
    // memory the scan may use would hold, so that they are still in the page cache then.
    check_first_ = untold_ && file_.end - file_.begin <= memory_.budget;
  }
  untold_held_ = static_cast<size_t>(std::min<uint64_t>(kDefaultUntoldHeld, memory_.budget / 8));
  if (untold_) pieces_.resize(chunks_);
  shapes_.resize(chunks_);
  starts_.resize(chunks_ + 1);
  starts_[0] = Start{};
  shaped_.assign(chunks_, 0);
  done_.assign(chunks_, 0);
}

Scan::~Scan() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  if (budget_) budget_->Stop();
  room_.notify_all();
  {
    std::lock_guard lock(mutex_);
    WakeStarted();
  }
  for (std::thread& t : threads_) t.join();
}

bool Scan::Run() {
  if (chunks_ == 0) {
    handler_.Prepare(1, 1, utf8_);
    return true;
  }
  // The caller's thread hands the lines on; the workers leave it a core of its own.
  unsigned threads = options_.threads;
  if (threads == 0) {
    // Each worker costs memory before it reads a long record; fewer are started where the
    // memory is short.
    const uint64_t affordable = std::max<uint64_t>(memory_.budget / memory_.per_worker, 1);
    threads =
        static_cast<unsigned>(std::min<uint64_t>(std::max(UsableCores() - 1, 2u), affordable));
  }
  threads = static_cast<unsigned>(std::min<size_t>(threads, chunks_));
  const uint64_t base = memory_.per_worker * threads;
  budget_.emplace(memory_.budget > base ? memory_.budget - base : 0);
  // Chunks done ahead of the caller cost only their results, so the workers may run far ahead:
  // one that stalls (its core shared with another program) does not stop the others. While the
  // encoding is untold every chunk is held, each in its own slot.
  slots_.resize(untold_ && !check_first_ ? chunks_ : threads > 1 ? kSlotsPerThread * threads : 1);
  if (mapped_) ahead_ = kMappedChunksAhead;
  buffers_.resize(threads * ahead_);
  // Counted only once they are there: the scan's end wakes every one of them.
  waiters_ = std::make_unique<Waiter[]>(threads);
  workers_ = threads;
  handler_.Prepare(slots_.size(), threads, utf8_);
  if (threads > 1) {
    for (unsigned i = 0; i < threads; ++i) {
      try {
        threads_.push_back(StartThread(options_, [this, i] { Work(i); }));
      } catch (const std::system_error&) {
        break;  // the threads made so far do the work; with none, the caller's thread does
      }
    }
  }
  if (check_first_ && !TellFirst()) return false;
  for (size_t k = 0; k < chunks_; ++k) {
    // Chunks read ahead are not handed on once the reading is to stop.
    if (file_.progress) file_.progress->ThrowIfCancelled();
    bool untold;
    bool done = true;
    if (threads_.empty()) {
      untold = untold_;
      if (untold && held_ >= untold_held_) {
        done = false;
      } else {
        ProcessChunk(k, 0);
      }
    } else {
      std::unique_lock lock(mutex_);
      waiting_for_ = k;
      // While untold, the workers may have stopped for want of room before reaching the chunk.
      done_cv_.wait(
          lock, [&] { return done_[k] != 0 || (untold_ && held_ >= untold_held_ && next_ <= k); });
      untold = untold_;
      done = done_[k] != 0;
    }
    // A chunk that could not be read tells that the file is no UTF-8, as IsUtf8File does.
    if (untold && done && shaped_[k] == 2) {
      if (!Told(false, false, k)) return false;
      untold = false;
    }
    if (untold) {
      if (!done) {
        // Too much to hold: the file itself tells, read through once more.
        if (!Told(IsUtf8File(file_.fd.get(), file_.end, file_.progress), false, k)) return false;
        --k;  // the chunk is waited for again, now as any other
        continue;
      }
      joined_.Add(pieces_[k]);
      if (joined_.ill_formed() || k + 1 == chunks_) {
        if (!Told(joined_.IsUtf8(), k + 1 == chunks_, k + 1)) return false;
      }
      continue;
    }
    Deliver(k);
  }
  return true;
}

// The encoding is told: `utf8`, from the whole file where `whole`. The chunks before `upto`,
// all done, are handed on where their lines are right; false where they are not.
bool Scan::Told(bool utf8, bool whole, size_t upto) {
  // Text of ASCII alone reads the same either way.
  if (utf8 != utf8_ && !(whole && joined_.ascii())) return false;
  {
    std::lock_guard lock(mutex_);
    untold_ = false;
  }
  room_.notify_all();
  for (size_t k = 0; k < upto; ++k) Deliver(k);
  return true;
}

void Scan::Deliver(size_t k) {
  Slot& slot = slots_[k % slots_.size()];
  if (slot.handled) handler_.Deliver(k % slots_.size());
  if (slot.failure) std::rethrow_exception(slot.failure);
  {
    std::lock_guard lock(mutex_);
    delivered_ = k + 1;
    held_ -= slot.held;
  }
  // One worker at a time: each wakes the next while there is room (waking them all on every
  // chunk would cost more than the chunk).
  room_.notify_one();
}

void Scan::Work(size_t worker) {
  if (check_first_) {
    CheckChunks(worker);
    std::unique_lock lock(mutex_);
    ++checked_;
    done_cv_.notify_one();
    room_.wait(lock, [&] { return stop_ || !untold_; });
  }
  // The chunks shaped and not yet walked, in order.
  std::deque<Shaped> ahead;
  for (;;) {
    // Those whose start has come, in order.
    while (!ahead.empty() && StartKnown(ahead.front().k)) {
      FinishChunk(ahead.front(), worker);
      ahead.pop_front();
    }
    size_t k;
    {
      std::unique_lock lock(mutex_);
      // The chunk the caller waits for is always taken; later ones while there is room. A
      // worker with chunks shaped never waits for room: they may be the ones the room waits
      // for.
      if (ahead.empty()) {
        room_.wait(lock, [&] { return stop_ || next_ >= chunks_ || CanTake(); });
      }
      if (!CanTake() || ahead.size() == ahead_) {
        if (ahead.empty()) {
          lock.unlock();
          LetGo(worker);
          return;
        }
        lock.unlock();
        FinishChunk(ahead.front(), worker);
        ahead.pop_front();
        continue;
      }
      k = next_++;
      if (CanTake()) room_.notify_one();
    }
    // A buffer that no chunk shaped ahead is in.
    Buffers* free = &buffers_[worker * ahead_];
    while (std::any_of(ahead.begin(), ahead.end(),
                       [&](const Shaped& c) { return c.buffers == free; })) {
      ++free;
    }
    ahead.push_back(ShapeChunk(k, *free));
    Publish(ahead.back());
  }
}

// Each chunk's bytes checked as UTF-8, taken in turn by every worker. The mapping keeps the pages
// for the reading after, so the file is still read once, and counted as read here; a chunk whose
// section could not be mapped is read. A chunk that cannot be read, or a reading cancelled,
// ends the check: the file is then told as no UTF-8, and the reading as CP932 fails as this one
// would have (TellFirst throws where it was cancelled).
void Scan::CheckChunks(size_t worker) {
  Buffers& b = buffers_[worker * ahead_];
  // A chunk taken is checked, so that every chunk before one that is no UTF-8 is checked too.
  while (!check_failed_.load(std::memory_order_relaxed)) {
    const size_t k = next_checked_.fetch_add(1, std::memory_order_relaxed);
    if (k >= chunks_) return;
    const Place at = PlaceOf(k);
    Utf8Piece& piece = pieces_[k];
    try {
      const char* p = ChunkBytes(k, at, at.after, b, true);
      piece =
          CheckUtf8Piece(reinterpret_cast<const unsigned char*>(p), at.size, at.size + at.after);
    } catch (...) {
      piece = Utf8Piece{at.size, false, false, false, 0, 0};
    }
    if (!piece.valid) check_failed_.store(true, std::memory_order_relaxed);
  }
}

// Once every chunk is checked: the encoding, told before any record is read. False where the
// file is no UTF-8.
bool Scan::TellFirst() {
  if (threads_.empty()) {
    CheckChunks(0);
  } else {
    std::unique_lock lock(mutex_);
    done_cv_.wait(lock, [&] { return checked_ == threads_.size(); });
  }
  if (file_.progress) file_.progress->ThrowIfCancelled();
  for (size_t k = 0; k < chunks_ && !joined_.ill_formed(); ++k) joined_.Add(pieces_[k]);
  return Told(joined_.IsUtf8(), true, 0);
}

// A worker with no chunk left frees its buffers itself, while the others still read. Freed by
// the caller's thread at the end, each worker's heap was trimmed in turn, every core told to
// forget the pages each time.
void Scan::LetGo(size_t worker) {
  for (size_t j = 0; j < ahead_; ++j) {
    Buffers& b = buffers_[worker * ahead_ + j];
    std::exchange(b.bytes, std::string());
    Release(b);
  }
  handler_.LetGo(worker);
}

void Scan::ProcessChunk(size_t k, size_t worker) {
  const Shaped chunk = ShapeChunk(k, buffers_[worker * ahead_]);
  Publish(chunk);
  FinishChunk(chunk, worker);
}

Scan::Place Scan::PlaceOf(size_t k) const {
  const uint64_t begin = file_.begin + static_cast<uint64_t>(k) * chunk_;
  const auto size = static_cast<size_t>(std::min<uint64_t>(chunk_, file_.end - begin));
  return {
      begin, size,
      static_cast<size_t>(std::min<uint64_t>(kLongestUtf8Sequence - 1, file_.end - begin - size))};
}

const char* Scan::ChunkBytes(size_t k, const Place& at, size_t after, Buffers& b, bool count) {
  if (const char* mapped = mapped_ ? mapped_->Chunk(k, at.size) : nullptr) {
    if (count && file_.progress) {
      file_.progress->BeforeRead();
      file_.progress->Read(at.size);
    }
    return mapped;
  }
  ReadCatalogBytes(file_, b.bytes, 0, at.begin, at.size + after);
  return b.bytes.data();
}

Scan::Shaped Scan::ShapeChunk(size_t k, Buffers& b) {
  Slot& slot = slots_[k % slots_.size()];
  slot.failure = nullptr;
  slot.held = 0;
  slot.handled = false;
  try {
    const Place at = PlaceOf(k);
    // Immutable while untold: only the caller's thread ends it, after the chunks it waits for.
    const bool check = !pieces_.empty() && !check_first_;
    const size_t after = check ? at.after : 0;
    // Where every chunk was checked first, its bytes were read and counted then.
    b.chunk = std::string_view(ChunkBytes(k, at, after, b, !check_first_), at.size);
    if (check) {
      pieces_[k] = CheckUtf8Piece(reinterpret_cast<const unsigned char*>(b.chunk.data()), at.size,
                                  at.size + after);
    }
    shapes_[k] = ShapeOf(b.chunk);
  } catch (...) {
    slot.failure = std::current_exception();
    return {k, &b, false};
  }
  return {k, &b, true};
}

void Scan::FinishChunk(const Shaped& chunk, size_t worker) {
  const size_t k = chunk.k;
  Slot& slot = slots_[k % slots_.size()];
  Buffers& b = *chunk.buffers;
  Start start;
  if (WaitForStart(k, worker, start) && chunk.shaped) {
    try {
      Records(k, worker, b, start);
    } catch (...) {
      slot.failure = std::current_exception();
    }
  }
  if (mapped_) {
    // Whatever the chunk made of the zeros a lost page read as, the file is what failed, and
    // none of it is handed on: as where its bytes could not be read.
    if (chunk.shaped) {
      if (std::optional<std::string> failure = mapped_->Failure(k, b.chunk.size())) {
        slot.failure = std::make_exception_ptr(CatalogError(file_.path, 0, std::move(*failure)));
        slot.handled = false;
      }
    }
    b.chunk = {};
    mapped_->Done(k);
  }
  if (b.taken > 0) GiveBack(k, worker, b);
  {
    std::lock_guard lock(mutex_);
    done_[k] = 1;
    held_ += slot.held;
    // While untold, the caller's thread also wakes when the results fill what may be held.
    if (waiting_for_ != k && !(untold_ && held_ >= untold_held_)) return;
  }
  done_cv_.notify_one();
}

void Scan::Publish(const Shaped& chunk) {
  std::lock_guard lock(mutex_);
  shaped_[chunk.k] = chunk.shaped ? 1 : 2;
  const size_t was = known_;
  while (known_ < chunks_ && shaped_[known_] == 1) {
    starts_[known_ + 1] = After(starts_[known_], shapes_[known_]);
    ++known_;
  }
  if (known_ < chunks_ && shaped_[known_] == 2) blocked_ = true;
  if (known_ != was || blocked_) WakeStarted();
}

bool Scan::StartKnown(size_t k) {
  std::lock_guard lock(mutex_);
  return StartSettled(k);
}

// Waits until the chunk's start is known: false when it never will be (an earlier chunk could
// not be read, or the scan stops).
bool Scan::WaitForStart(size_t k, size_t worker, Start& start) {
  std::unique_lock lock(mutex_);
  Waiter& self = waiters_[worker];
  self.chunk = k;
  self.cv.wait(lock, [&] { return StartSettled(k); });
  self.chunk = SIZE_MAX;
  if (known_ < k) return false;
  start = starts_[k];
  return true;
}

// Wakes the workers whose chunk's start is known now, or that will never learn it; with mutex_
// held. The others sleep on: waking every worker each time a start became known cost more
// context switches than there are chunks.
void Scan::WakeStarted() {
  for (size_t w = 0; w < workers_; ++w) {
    const size_t chunk = waiters_[w].chunk;
    if (chunk != SIZE_MAX && (chunk <= known_ || blocked_ || stop_)) waiters_[w].cv.notify_one();
  }
}

void Scan::Hand(size_t k, size_t worker, Buffers& b, const Window& w, const Parsed& rec,
                uint64_t offset, LineFinder& lines) {
  ScannedRecord record;
  const std::string_view s = w.view();
  for (int i = 0; i < 4; ++i) {
    const Span& item = rec.items[i];
    if (item.tail_begin == item.tail_end) {
      record.items[i] = std::string_view(s).substr(item.begin, item.end - item.begin);
    } else if (item.begin == item.end) {
      record.items[i] =
          std::string_view(s).substr(item.tail_begin, item.tail_end - item.tail_begin);
    } else {
      std::string& joined = b.joined.emplace_back(s.substr(item.begin, item.end - item.begin));
      joined.append(s, item.tail_begin, item.tail_end - item.tail_begin);
      record.items[i] = joined;
    }
  }
  record.offset = offset;
  record.end = w.offset + rec.items[3].tail_end;
  record.lines = &lines;
  handler_.Record(k % slots_.size(), worker, record);
}

// Whether records of the chunk may be passed over: those that end in the chunk cannot fail (the
// chunk is shorter than the longest item), and the bytes of each of their items stand together.
bool Scan::MaySkip(size_t k, const Start& start) const {
  const Shape& shape = shapes_[k];
  return chunk_ <= file_.max_item_bytes && !shape.marks.tails && !shape.tails_before[start.state];
}

// Where a chunk holds nothing for the handler, only its last record needs reading: that one
// may run on past the chunk, and fail there. Its first byte, from what the shape noted;
// SIZE_MAX where the shape noted none, or where the walk from the chunk's start stood apart.
size_t Scan::LastRecord(size_t k, const Start& start) const {
  const Shape& shape = shapes_[k];
  if (!shape.joined[start.state]) return SIZE_MAX;
  const size_t whole =
      (kItemsPerRecord - (start.item + shape.before[start.state]) % kItemsPerRecord) %
      kItemsPerRecord;
  const int64_t at = shape.marks.last_begin[whole];
  return at < 0 ? SIZE_MAX : static_cast<size_t>(at);
}

// From the record that begins at p[at], with the reader in `state` before it: the first record
// that holds the byte the handler wants next, or the chunk's last record. `record_bytes`, the
// size of the record before: a wanted byte within as many bytes is taken to be in this record
// without walking it, which reading it would do again (where it is not, the record is read for
// nothing).
size_t Scan::SkipUnwanted(size_t slot, size_t worker, const char* p, size_t at, size_t n,
                          uint8_t& state, size_t& record_bytes) {
  for (;;) {
    const size_t wanted = handler_.NextWanted(slot, worker, at);
    if (wanted - at <= record_bytes) return at;
    uint8_t after = state;
    const size_t next = NextRecord(p, at, n, after);
    if (next >= n || wanted < next) return at;
    record_bytes = next - at;
    at = next;
    state = after;
  }
}

void Scan::Records(size_t k, size_t worker, Buffers& b, const Start& start) {
  const size_t index = k % slots_.size();
  const uint64_t begin = file_.begin + static_cast<uint64_t>(k) * chunk_;
  const char* p = b.chunk.data();
  const size_t n = b.chunk.size();
  b.joined.clear();
  handler_.BeginChunk(index, worker, b.chunk, begin);
  LineFinder lines(b.chunk, begin, start.line, start.after_cr);
  Slot& slot = slots_[index];
  slot.handled = true;
  try {
    uint8_t state = start.state;
    uint64_t items = start.item;
    bool may_skip = MaySkip(k, start);
    size_t at = SIZE_MAX;
    if (may_skip && handler_.NextWanted(index, worker, 0) == SIZE_MAX) {
      // The reader's state before that record is not known, nor needed: no record comes after.
      at = LastRecord(k, start);
      may_skip = false;
    }
    if (at == SIZE_MAX) at = Walk<true>(p, 0, n, state, items);
    size_t record_bytes = 0;
    Window chunk{nullptr, begin, false, kFirstSpill, {}, b.chunk};
    // Only the chunk's last record may need it.
    Window spill{&b.spill, 0, true, kFirstSpill, [this, k, &b](size_t bytes) { Grow(k, b, bytes); },
                 {}};
    Parsed rec;
    while (at < n) {
      if (may_skip) at = SkipUnwanted(index, worker, p, at, n, state, record_bytes);
      Window* w = &chunk;
      Outcome outcome = ParseRecord(file_, chunk, at, rec);
      if (outcome == Outcome::kNeedMore) {
        // The record runs on past the chunk: read it again with the bytes after the chunk.
        b.spill.assign(b.chunk, at);
        spill.offset = begin + at;
        w = &spill;
        outcome = ParseRecord(file_, spill, 0, rec);
      }
      if (outcome == Outcome::kFailed)
        throw CatalogError(file_.path, lines.At(begin + at), rec.cause);
      Hand(k, worker, b, *w, rec, begin + at, lines);
      if (w == &spill || rec.last == Separator::kEnd) break;
      record_bytes = rec.next - at;
      state = rec.last == Separator::kComma ? kAfterComma : kAfterLine;
      items = 0;
      at = Walk<true>(p, rec.next, n, state, items);
    }
  } catch (...) {
    slot.failure = std::current_exception();
  }
  slot.held = handler_.EndChunk(index, worker);
}

// Before the spill grows to `bytes`: takes from the budget what the record will then cost, the
// spill's and the handler's bytes. A record past its worker's spare waits here for room.
void Scan::Grow(size_t k, Buffers& b, size_t bytes) {
  if (bytes <= kSpareSpill) return;
  const uint64_t need = bytes * (kSpillPerRecordByte + handler_.BytesPerRecordByte());
  if (need <= b.taken) return;
  if (!budget_->Take(k, need - b.taken)) throw ReadingCancelled();
  b.taken = need;
}

// After a chunk with a long record: its buffers go, so that a worker that once read a long
// record does not keep its memory for good.
void Scan::Release(Buffers& b) {
  // Exchanged, not assigned: a string assigned an empty one keeps its buffer.
  std::exchange(b.spill, std::string());
  std::exchange(b.joined, std::deque<std::string>());
}

void Scan::GiveBack(size_t k, size_t worker, Buffers& b) {
  Release(b);
  handler_.LetGo(worker);
  budget_->GiveBack(k);
  b.taken = 0;
}

}  // namespace

void ScanCatalog(const CatalogFile& file, ScanHandler& handler, const ScanOptions& options) {
  {
    Scan scan(file, handler, options, file.utf8, file.utf8_pending);
    if (scan.Run()) return;
  }
  // Not UTF-8 after all: read again, as CP932, and counted again from none.
  if (file.progress) file.progress->Begin(file.end - file.begin);
  Scan again(file, handler, options, false, false);
  again.Run();
}

}  // namespace quorvel
