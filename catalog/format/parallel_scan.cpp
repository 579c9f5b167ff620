// The parallel scan. Each chunk is read into its worker's buffer, or taken where the file is
// mapped, and walked twice while its bytes are in the cache. The first walk finds the chunk's
// shape: started from each of the states the item reader can stand in at its first byte, which
// state it ends in and how many items end in it. The walks from the different states soon stand in
// the same state, so this costs little more than one walk. A prefix over the chunks' shapes, in
// order, gives each chunk its true start: the state, how far into a record it begins and its line.
// The second walk starts there, skips what belongs to a record begun before, reads every record
// that begins in the chunk, the last one on into the bytes after it, and hands them to the handler.
// The chunks are shaped in the order they are taken, and walked again as their starts come, each
// by whichever worker is free (the one that shaped it first): a worker is never held up by a chunk
// whose start is not known yet, nor a chunk by the worker that shaped it. A chunk that holds
// nothing for the handler (a search's prefilter found no candidate in it) is not walked again: the
// first walk noted where its last record begins, and only that one is read. In a chunk that holds
// something, the records before the next byte the handler wants are walked over as the shape is,
// 64 bytes at a time, not read.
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
//
// On a machine shared with others a worker's core may be taken from it for milliseconds, while
// the chunk it shapes holds up every chunk after it. Where the chunk is mapped, a worker with
// nothing else to do shapes it again once it has been under way for a while: the shape is a pure
// function of the bytes, and the first one published is taken. The check before the records is
// taken over in the same way.
//
// The scan ends for its caller once every chunk is handed on, not once every worker has ended: the
// workers are not joined, and those still on their way (waking from their sleep, or shaping a
// chunk another has shaped since) end by themselves, with the scan's own state, which the last of
// them frees. Only what they do between taking a task and leaving the caller's objects (its file,
// progress and handler) is waited for.
#include "catalog/format/parallel_scan.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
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
// The buffers of each worker: a chunk read into one holds it until the chunk is walked again,
// so a worker reads on into the next while the start of the first is not known yet. A chunk
// read through a mapping needs none (but where its section could not be mapped).
constexpr size_t kChunksAhead = 2;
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

// The workers a scan starts when the caller names no number: one for each core but the caller's
// thread's, two at least, and fewer where the memory is short, since each costs memory before
// it reads a long record.
unsigned DefaultWorkers(const Memory& memory) {
  const uint64_t affordable = std::max<uint64_t>(memory.budget / memory.per_worker, 1);
  return static_cast<unsigned>(std::min<uint64_t>(std::max(UsableCores() - 1, 2u), affordable));
}

void StartThread(const ScanOptions& options, std::function<void()> work) {
  if (options.start_thread) {
    options.start_thread(std::move(work));
  } else {
    std::thread(std::move(work)).detach();
  }
}

class Scan : public std::enable_shared_from_this<Scan> {
 public:
  // `utf8`, and whether that is only the guess of a file whose encoding is yet to be told.
  Scan(const CatalogFile& file, ScanHandler& handler, const ScanOptions& options, bool utf8,
       bool untold);
  // False where the file turned out not to be in the encoding guessed: nothing was handed on,
  // and the file is to be read again.
  bool Run();
  // Ends the scan for its caller, whether Run returned or threw: from here on the workers leave
  // the caller's file, progress and handler alone. Waits for those using them now.
  void Finish();

 private:
  using Clock = std::chrono::steady_clock;
  // What a worker reads a chunk into, where the chunk is not taken from a mapping.
  struct Buffers {
    std::string bytes;
    bool busy = false;  // holds a chunk not walked again yet; guarded by mutex_
  };
  // What a worker keeps for the records of the chunk it walks.
  struct Finishing {
    std::string spill;
    std::deque<std::string> joined;  // items with text after their closing quote
    uint64_t taken = 0;              // of the budget, for the chunk's long record
  };
  // A worker with nothing to do, until another wakes it, and the chunk it published last.
  struct Waiter {
    std::condition_variable cv;
    bool idle = false;
    size_t shaped = SIZE_MAX;
  };
  // A chunk's place between its worker and the caller's thread.
  struct Slot {
    std::exception_ptr failure;
    size_t held = 0;       // bytes of results the handler holds for it
    bool handled = false;  // the handler saw the chunk
  };
  // A chunk read and shaped, not yet published.
  struct Shaped {
    size_t k = 0;
    std::string_view bytes;
    Buffers* buffers = nullptr;  // the worker's, that the bytes may have been read into
    Shape shape;
    Checkpoints checkpoints;
    Utf8Piece piece;             // where the encoding is told as the chunks are read
    std::exception_ptr failure;  // it could not be read
    bool made = true;            // false: its section was not mapped, and it was not shaped again
  };
  // What a worker does next.
  struct Task {
    // kEnd: the worker has no chunk left, and lets the handler go; kStop: the scan has ended
    // for its caller, whose handler is left alone.
    enum Kind { kWalk, kShape, kRetake, kEnd, kStop } kind = kStop;
    size_t k = 0;
    Buffers* buffers = nullptr;  // kShape: the worker's buffer to read into
    bool records = false;        // kWalk: the chunk's start is known, and its records are read
    bool shaped = false;         // kWalk: the chunk could be read
  };

  void Work(size_t worker);
  Task NextTask(size_t worker);
  void CheckChunks(size_t worker);
  void CheckChunk(size_t k, Buffers& b, bool again);
  bool TellFirst();
  // Whether chunk k may be taken now; with mutex_ held.
  bool CanTake() const {
    return !stop_ && next_ < chunks_ && next_ < delivered_ + slots_.size() &&
           (held_ < HeldLimit() || next_ == delivered_);
  }
  // Whether chunk k is shaped and its start settled, to be walked again by a worker that has
  // not taken it yet; with mutex_ held.
  bool Walkable(size_t k) const {
    return k < chunks_ && walked_[k] == 0 && (k < known_ || (blocked_ && shaped_[k] != 0));
  }
  Task TakeWalk(size_t k);
  Task Retake(size_t k);
  Buffers* FreeBuffers(size_t worker);
  bool Holds(size_t worker) const;
  // Wakes up to `count` idle workers for which `fits` holds; with mutex_ held.
  template <typename Fits>
  void WakeIdle(size_t count, Fits fits);
  void WakeIdle(size_t count) {
    WakeIdle(count, [](size_t) { return true; });
  }
  void ProcessChunk(size_t k);
  void LetGo(size_t worker, bool handler);
  // The worker is done with the caller's objects for its task; with mutex_ held.
  void LeaveCaller() {
    if (--in_caller_ == 0 && stop_) done_cv_.notify_all();
  }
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
  // Reads and shapes chunk k as ChunkBytes reads it into `b`, or, with no `b`, where it is
  // mapped alone. Called on the caller's objects, and leaves them once the bytes are read.
  Shaped ShapeChunk(size_t k, Buffers* b);
  // Publishes the chunk's shape, unless one was published before: the starts it completes are
  // known then.
  void Publish(Shaped& chunk, size_t worker);
  // The reader of chunk k's mapped bytes leaves them; with mutex_ held. True where the section
  // may now let them go.
  bool LeaveBytes(size_t k) { return --readers_[k] == 0 && done_[k] != 0 && mapped_.has_value(); }
  void FinishChunk(const Task& task, size_t worker);
  void Records(size_t k, size_t worker, std::string_view bytes, const Start& start);
  bool MaySkip(size_t k, const Start& start) const;
  size_t LastRecord(size_t k, const Start& start) const;
  size_t SkipUnwanted(size_t slot, size_t worker, const char* p, size_t at, size_t n, uint8_t state,
                      size_t record_bytes, const Checkpoints& checkpoints, int joined_items);
  void Hand(size_t k, size_t worker, Finishing& f, const Window& w, const Parsed& rec,
            uint64_t offset, LineFinder& lines);
  void Deliver(size_t k);
  bool Told(bool utf8, bool whole, size_t upto);
  size_t HeldLimit() const { return untold_ ? untold_held_ : kHeldBytes; }
  void Grow(size_t k, Finishing& f, size_t bytes);
  void GiveBack(size_t k, size_t worker, Finishing& f);
  // Frees what a chunk's long record and its joined items left.
  static void Release(Finishing& f);

  const CatalogFile& file_;
  ScanHandler& handler_;
  const ScanOptions& options_;
  const bool utf8_;
  bool untold_;  // guarded by mutex_ once the workers run
  // The encoding is told before any chunk is read for its records: the workers check every
  // chunk first (CheckChunks), where the file is mapped and not too large.
  bool check_first_ = false;
  std::atomic<bool> check_failed_{false};  // a chunk is no UTF-8: the rest need no checking
  // Guarded by mutex_: the next chunk to check; of each chunk, whether it is checked, whether
  // another worker checks it again, and when it was taken; the chunks checked from the first on,
  // and the first that is no UTF-8.
  size_t next_checked_ = 0;
  std::vector<uint8_t> checked_, rechecked_;
  std::vector<Clock::time_point> check_taken_;
  size_t checked_upto_ = 0;
  size_t invalid_from_ = SIZE_MAX;
  // The check has told what it can: every chunk, or every one up to the first that is no UTF-8.
  bool CheckSettled() const { return checked_upto_ == chunks_ || invalid_from_ < checked_upto_; }
  size_t untold_held_ = 0;         // what the results may come to while untold
  std::vector<Utf8Piece> pieces_;  // of each chunk, while untold
  Utf8Pieces joined_;              // the caller's thread's, of the chunks delivered to it
  size_t chunk_ = kDefaultChunk;
  size_t chunks_ = 0;
  Memory memory_;
  std::optional<MemoryBudget> budget_;  // for the long records, once the workers are counted
  std::vector<Slot> slots_;
  std::vector<Buffers> buffers_;  // kChunksAhead for each worker
  std::vector<Finishing> finishing_;
  std::vector<Shape> shapes_;
  std::vector<Checkpoints> checkpoints_;  // of each chunk shaped, until its records are read
  std::vector<Start> starts_;

  std::mutex mutex_;
  std::condition_variable told_cv_, done_cv_;
  std::unique_ptr<Waiter[]> waiters_;  // one for each worker
  size_t workers_ = 0;
  // Guarded by mutex_, for each chunk: 0 not yet shaped, 1 shaped, 2 could not be read; where
  // its bytes are, and the buffer that holds them; done; the workers reading its mapped bytes;
  // whether another worker shapes it again; when it was taken.
  std::vector<uint8_t> shaped_;
  std::vector<std::string_view> views_;
  std::vector<Buffers*> holders_;
  std::vector<uint8_t> walked_;  // taken to be walked again
  std::vector<uint8_t> done_;
  std::vector<uint8_t> readers_;
  std::vector<uint8_t> retaken_;
  std::vector<Clock::time_point> taken_at_;
  std::vector<size_t> shaping_;  // the chunks taken and not yet published, where mapped
  size_t known_ = 0;             // the starts of chunks 0 to known_ are known
  bool blocked_ = false;         // a chunk could not be read: no chunk after it gets a start
  size_t next_ = 0;              // the next chunk to shape
  size_t walk_next_ = 0;         // the first chunk not taken to be walked again
  size_t delivered_ = 0;
  size_t waiting_for_ = SIZE_MAX;  // the chunk the caller's thread waits for
  size_t held_ = 0;                // bytes of results of chunks done and not yet delivered
  bool stop_ = false;
  size_t in_caller_ = 0;                // workers using the caller's objects
  size_t started_ = 0;                  // worker threads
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

unsigned ScanWorkers() { return DefaultWorkers(MemoryFor(ScanOptions{})); }

ScanOptions ScanOptionsOn(WorkerPool& pool) {
  ScanOptions options;
  options.start_thread = [&pool](std::function<void()> work) { pool.Run(std::move(work)); };
  return options;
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
  checkpoints_.resize(chunks_);
  starts_.resize(chunks_ + 1);
  starts_[0] = Start{};
  shaped_.assign(chunks_, 0);
  views_.resize(chunks_);
  holders_.assign(chunks_, nullptr);
  walked_.assign(chunks_, 0);
  done_.assign(chunks_, 0);
  readers_.assign(chunks_, 0);
  retaken_.assign(chunks_, 0);
  taken_at_.resize(chunks_);
  if (check_first_) {
    checked_.assign(chunks_, 0);
    rechecked_.assign(chunks_, 0);
    check_taken_.resize(chunks_);
  }
}

void Scan::Finish() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
    WakeIdle(SIZE_MAX);
  }
  if (budget_) budget_->Stop();
  told_cv_.notify_all();
  std::unique_lock lock(mutex_);
  done_cv_.wait(lock, [&] { return in_caller_ == 0; });
  // Let go here, on the caller's thread, which may still be looking at a failure it was thrown;
  // and only now, when no worker on a chunk can write one any more.
  for (Slot& slot : slots_) slot.failure = nullptr;
}

bool Scan::Run() {
  if (chunks_ == 0) {
    handler_.Prepare(1, 1, utf8_);
    return true;
  }
  // The caller's thread hands the lines on; the workers leave it a core of its own.
  unsigned threads = options_.threads;
  if (threads == 0) threads = DefaultWorkers(memory_);
  threads = static_cast<unsigned>(std::min<size_t>(threads, chunks_));
  const uint64_t base = memory_.per_worker * threads;
  budget_.emplace(memory_.budget > base ? memory_.budget - base : 0);
  // Chunks done ahead of the caller cost only their results, so the workers may run far ahead:
  // one that stalls (its core shared with another program) does not stop the others. While the
  // encoding is untold every chunk is held, each in its own slot.
  slots_.resize(untold_ && !check_first_ ? chunks_ : threads > 1 ? kSlotsPerThread * threads : 1);
  buffers_.resize(threads * kChunksAhead);
  finishing_.resize(threads);
  // Counted only once they are there: the scan's end wakes every one of them.
  waiters_ = std::make_unique<Waiter[]>(threads);
  workers_ = threads;
  handler_.Prepare(slots_.size(), threads, utf8_);
  if (threads > 1) {
    for (unsigned i = 0; i < threads; ++i) {
      try {
        // Each holds the scan, which the last of them frees.
        StartThread(options_, [self = shared_from_this(), i] { self->Work(i); });
        ++started_;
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
    if (started_ == 0) {
      untold = untold_;
      if (untold && held_ >= untold_held_) {
        done = false;
      } else {
        ProcessChunk(k);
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
    WakeIdle(SIZE_MAX);
  }
  told_cv_.notify_all();
  for (size_t k = 0; k < upto; ++k) Deliver(k);
  return true;
}

void Scan::Deliver(size_t k) {
  Slot& slot = slots_[k % slots_.size()];
  if (slot.handled) handler_.Deliver(k % slots_.size());
  if (slot.failure) std::rethrow_exception(slot.failure);
  std::lock_guard lock(mutex_);
  delivered_ = k + 1;
  held_ -= slot.held;
  // One worker at a time: each wakes the next while there is room (waking them all on every
  // chunk would cost more than the chunk).
  if (CanTake()) WakeIdle(1, [this](size_t w) { return FreeBuffers(w) != nullptr; });
}

void Scan::Work(size_t worker) {
  if (check_first_) {
    CheckChunks(worker);
    std::unique_lock lock(mutex_);
    told_cv_.wait(lock, [&] { return stop_ || !untold_; });
  }
  for (;;) {
    const Task task = NextTask(worker);
    switch (task.kind) {
      case Task::kEnd:
      case Task::kStop:
        LetGo(worker, task.kind == Task::kEnd);
        return;
      case Task::kWalk:
        FinishChunk(task, worker);
        break;
      case Task::kShape:
      case Task::kRetake: {
        // A chunk shaped again is counted to the progress by the worker that took it first.
        Shaped chunk = ShapeChunk(task.k, task.kind == Task::kShape ? task.buffers : nullptr);
        Publish(chunk, worker);
        break;
      }
    }
  }
}

// A chunk to walk again first, as its start comes, so that the caller's thread gets its chunks
// soonest: the worker's own before the first of the others. Then the chunk every walk waits for,
// where another worker has shaped it too long; then the next chunk to shape, while there is room;
// then any chunk shaped too long. Otherwise the worker sleeps until one of those may be there.
Scan::Task Scan::NextTask(size_t worker) {
  std::unique_lock lock(mutex_);
  Waiter& self = waiters_[worker];
  for (;;) {
    if (stop_) return {};
    // Every task but kStop begins on the caller's objects.
    ++in_caller_;
    // Its own chunk first, whose bytes its cache may still hold.
    if (self.shaped != SIZE_MAX && Walkable(self.shaped))
      return TakeWalk(std::exchange(self.shaped, SIZE_MAX));
    if (Walkable(walk_next_)) return TakeWalk(walk_next_);
    // The chunk every walk waits for comes before any other.
    if (mapped_ && known_ < next_ && shaped_[known_] == 0 && retaken_[known_] == 0 &&
        Clock::now() - taken_at_[known_] >= options_.retake_after) {
      return Retake(known_);
    }
    Buffers* free = FreeBuffers(worker);
    if (free && CanTake()) {
      Task task{Task::kShape, next_++, free};
      free->busy = true;
      ++readers_[task.k];
      if (mapped_) {
        taken_at_[task.k] = Clock::now();
        shaping_.push_back(task.k);
      }
      if (CanTake()) WakeIdle(1, [this](size_t w) { return FreeBuffers(w) != nullptr; });
      return task;
    }
    if (walk_next_ >= chunks_ && !Holds(worker)) return {Task::kEnd};
    std::optional<Clock::time_point> retake_at;
    if (mapped_) {
      const Clock::time_point now = Clock::now();
      for (const size_t k : shaping_) {
        if (retaken_[k] != 0) continue;
        if (now - taken_at_[k] >= options_.retake_after) return Retake(k);
        retake_at = std::min(retake_at.value_or(Clock::time_point::max()),
                             taken_at_[k] + options_.retake_after);
      }
    }
    --in_caller_;
    self.idle = true;
    if (retake_at) {
      self.cv.wait_until(lock, *retake_at, [&] { return !self.idle; });
    } else {
      self.cv.wait(lock, [&] { return !self.idle; });
    }
    self.idle = false;
  }
}

// Takes chunk k, which another worker shapes, to be shaped again; with mutex_ held.
Scan::Task Scan::Retake(size_t k) {
  retaken_[k] = 1;
  ++readers_[k];
  return {Task::kRetake, k};
}

// Takes chunk k to be walked again; with mutex_ held.
Scan::Task Scan::TakeWalk(size_t k) {
  Task task{Task::kWalk, k};
  task.records = k < known_;
  task.shaped = shaped_[k] == 1;
  walked_[k] = 1;
  ++readers_[k];
  while (walk_next_ < chunks_ && walked_[walk_next_] != 0) ++walk_next_;
  // The workers waiting for the last chunks may end.
  if (walk_next_ == chunks_) WakeIdle(SIZE_MAX);
  return task;
}

Scan::Buffers* Scan::FreeBuffers(size_t worker) {
  for (size_t j = 0; j < kChunksAhead; ++j) {
    Buffers& b = buffers_[worker * kChunksAhead + j];
    if (!b.busy) return &b;
  }
  return nullptr;
}

bool Scan::Holds(size_t worker) const {
  for (size_t j = 0; j < kChunksAhead; ++j) {
    if (buffers_[worker * kChunksAhead + j].busy) return true;
  }
  return false;
}

template <typename Fits>
void Scan::WakeIdle(size_t count, Fits fits) {
  for (size_t w = 0; w < workers_ && count > 0; ++w) {
    Waiter& waiter = waiters_[w];
    if (!waiter.idle || !fits(w)) continue;
    waiter.idle = false;
    waiter.cv.notify_one();
    --count;
  }
}

// Checks chunk k as UTF-8 into its piece, unless another worker has checked it. Called on the
// caller's objects, and leaves them once the bytes are read. `again`: another worker took it
// first, and it is checked only where it is mapped (read again, it would count twice).
void Scan::CheckChunk(size_t k, Buffers& b, bool again) {
  const Place at = PlaceOf(k);
  const char* p = nullptr;
  bool read = true;
  try {
    p = again ? mapped_->Chunk(k, at.size) : ChunkBytes(k, at, at.after, b, true);
    read = p != nullptr;
  } catch (...) {
    // Read and failed: a chunk that cannot be read tells that the file is no UTF-8.
  }
  {
    std::lock_guard lock(mutex_);
    LeaveCaller();
  }
  const Utf8Piece piece =
      p ? CheckUtf8Piece(reinterpret_cast<const unsigned char*>(p), at.size, at.size + at.after)
        : Utf8Piece{at.size, false, false, false, 0, 0};
  bool unmap;
  {
    std::lock_guard lock(mutex_);
    // Checked by another worker meanwhile, the chunk may have been read for its records since: its
    // section waits for this worker to leave its bytes.
    unmap = LeaveBytes(k);
    if (read && checked_[k] == 0) {
      pieces_[k] = piece;
      checked_[k] = 1;
      if (!piece.valid) {
        check_failed_.store(true, std::memory_order_relaxed);
        invalid_from_ = std::min(invalid_from_, k);
      }
      const size_t was = checked_upto_;
      while (checked_upto_ < chunks_ && checked_[checked_upto_] != 0) ++checked_upto_;
      if (checked_upto_ != was && CheckSettled()) done_cv_.notify_one();
    }
  }
  if (unmap) mapped_->Done(k);
}

// Each chunk's bytes checked as UTF-8, taken in turn by every worker. The mapping keeps the pages
// for the reading after, so the file is still read once, and counted as read here; a chunk whose
// section could not be mapped is read. A chunk that cannot be read, or a reading cancelled,
// ends the check: the file is then told as no UTF-8, and the reading as CP932 fails as this one
// would have (TellFirst throws where it was cancelled). Once every chunk is taken, a worker checks
// again a mapped chunk that another has checked for too long.
void Scan::CheckChunks(size_t worker) {
  Buffers& b = buffers_[worker * kChunksAhead];
  // A chunk taken is checked, so that every chunk before one that is no UTF-8 is checked too.
  for (;;) {
    size_t k = SIZE_MAX;
    bool again;
    {
      std::unique_lock lock(mutex_);
      while (k == SIZE_MAX) {
        if (stop_ || check_failed_.load(std::memory_order_relaxed)) return;
        if (next_checked_ < chunks_) {
          k = next_checked_++;
          check_taken_[k] = Clock::now();
          break;
        }
        if (checked_upto_ == chunks_) return;
        const Clock::time_point now = Clock::now();
        std::optional<Clock::time_point> retake_at;
        for (size_t j = checked_upto_; j < chunks_ && k == SIZE_MAX; ++j) {
          if (checked_[j] != 0 || rechecked_[j] != 0) continue;
          if (now - check_taken_[j] >= options_.retake_after) {
            k = j;
            rechecked_[k] = 1;
          } else {
            retake_at = std::min(retake_at.value_or(Clock::time_point::max()),
                                 check_taken_[j] + options_.retake_after);
          }
        }
        if (k != SIZE_MAX) break;
        if (!retake_at) return;  // the rest are checked by workers on the way
        told_cv_.wait_until(lock, *retake_at);
      }
      ++readers_[k];
      ++in_caller_;
      again = rechecked_[k] != 0;  // taken from the worker that took it first
    }
    CheckChunk(k, b, again);
  }
}

// Once every chunk is checked: the encoding, told before any record is read. False where the
// file is no UTF-8.
bool Scan::TellFirst() {
  if (started_ == 0) {
    CheckChunks(0);
  } else {
    std::unique_lock lock(mutex_);
    // Up to the first chunk that is no UTF-8, or all of them.
    done_cv_.wait(lock, [&] { return CheckSettled(); });
  }
  if (file_.progress) file_.progress->ThrowIfCancelled();
  for (size_t k = 0; k < chunks_ && !joined_.ill_formed(); ++k) joined_.Add(pieces_[k]);
  return Told(joined_.IsUtf8(), true, 0);
}

// A worker with no chunk left frees its buffers itself, while the others still read. Freed by
// the caller's thread at the end, each worker's heap was trimmed in turn, every core told to
// forget the pages each time. A buffer holding a chunk another worker walks stays.
void Scan::LetGo(size_t worker, bool handler) {
  std::vector<Buffers*> free;
  {
    std::lock_guard lock(mutex_);
    for (size_t j = 0; j < kChunksAhead; ++j) {
      Buffers& b = buffers_[worker * kChunksAhead + j];
      if (!b.busy) free.push_back(&b);
    }
  }
  for (Buffers* b : free) std::exchange(b->bytes, std::string());
  Release(finishing_[worker]);
  if (!handler) return;
  handler_.LetGo(worker);
  std::lock_guard lock(mutex_);
  LeaveCaller();
}

// The chunk on the caller's thread, where no worker runs.
void Scan::ProcessChunk(size_t k) {
  Buffers& b = buffers_[0];
  {
    std::lock_guard lock(mutex_);
    next_ = k + 1;
    b.busy = true;
    ++readers_[k];
    ++in_caller_;
  }
  Shaped chunk = ShapeChunk(k, &b);
  Publish(chunk, 0);
  Task task;
  {
    std::lock_guard lock(mutex_);
    ++in_caller_;
    task = TakeWalk(k);
  }
  FinishChunk(task, 0);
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

Scan::Shaped Scan::ShapeChunk(size_t k, Buffers* b) {
  Shaped chunk;
  chunk.k = k;
  chunk.buffers = b;
  // Immutable while untold: only the caller's thread ends it, after the chunks it waits for.
  const bool check = !pieces_.empty() && !check_first_;
  const char* p = nullptr;
  Place at{};
  try {
    at = PlaceOf(k);
    if (!check) at.after = 0;
    // Where every chunk was checked first, its bytes were read and counted then.
    p = b ? ChunkBytes(k, at, at.after, *b, !check_first_) : mapped_->Chunk(k, at.size);
    chunk.made = p != nullptr;
  } catch (...) {
    chunk.failure = std::current_exception();
  }
  {
    std::lock_guard lock(mutex_);
    LeaveCaller();
  }
  if (p) {
    chunk.bytes = std::string_view(p, at.size);
    if (check) {
      chunk.piece =
          CheckUtf8Piece(reinterpret_cast<const unsigned char*>(p), at.size, at.size + at.after);
    }
    chunk.shape = ShapeOf(chunk.bytes, &chunk.checkpoints);
  }
  return chunk;
}

void Scan::Publish(Shaped& chunk, size_t worker) {
  const size_t k = chunk.k;
  bool unmap;
  {
    std::lock_guard lock(mutex_);
    Buffers* b = chunk.buffers;
    if (chunk.made && shaped_[k] == 0) {
      Slot& slot = slots_[k % slots_.size()];
      slot.failure = chunk.failure;
      slot.held = 0;
      slot.handled = false;
      shapes_[k] = chunk.shape;
      checkpoints_[k] = std::move(chunk.checkpoints);
      if (!pieces_.empty() && !check_first_) pieces_[k] = chunk.piece;
      views_[k] = chunk.bytes;
      // The buffer stays taken while the chunk's bytes are in it.
      if (b && !chunk.failure && chunk.bytes.data() == b->bytes.data()) {
        holders_[k] = b;
        b = nullptr;
      }
      shaped_[k] = chunk.failure ? 2 : 1;
      if (mapped_) std::erase(shaping_, k);
      waiters_[worker].shaped = k;
      const size_t was = known_;
      while (known_ < chunks_ && shaped_[known_] == 1) {
        starts_[known_ + 1] = After(starts_[known_], shapes_[known_]);
        ++known_;
      }
      if (known_ < chunks_ && shaped_[known_] == 2) blocked_ = true;
      WakeIdle(blocked_ ? SIZE_MAX : known_ - was);
    }
    if (b) b->busy = false;
    unmap = LeaveBytes(k);
  }
  // The chunk was walked again, with the shape of the worker that published first.
  if (unmap) mapped_->Done(k);
}

void Scan::FinishChunk(const Task& task, size_t worker) {
  const size_t k = task.k;
  Slot& slot = slots_[k % slots_.size()];
  const std::string_view bytes = views_[k];
  if (task.records) {
    try {
      Records(k, worker, bytes, starts_[k]);
    } catch (...) {
      slot.failure = std::current_exception();
    }
  }
  std::exchange(checkpoints_[k], Checkpoints());
  // Whatever the chunk made of the zeros a lost page read as, the file is what failed, and none
  // of it is handed on: as where its bytes could not be read.
  if (mapped_ && task.shaped) {
    if (std::optional<std::string> failure = mapped_->Failure(k, bytes.size())) {
      slot.failure = std::make_exception_ptr(CatalogError(file_.path, 0, std::move(*failure)));
      slot.handled = false;
    }
  }
  Finishing& f = finishing_[worker];
  if (f.taken > 0) GiveBack(k, worker, f);
  bool unmap, wake_caller;
  {
    std::lock_guard lock(mutex_);
    if (Buffers* b = holders_[k]) {
      b->busy = false;
      holders_[k] = nullptr;
      // Its worker may read on into it, or end.
      const auto owner = static_cast<size_t>(b - buffers_.data()) / kChunksAhead;
      WakeIdle(1, [owner](size_t w) { return w == owner; });
    }
    done_[k] = 1;
    held_ += slot.held;
    unmap = LeaveBytes(k);
    LeaveCaller();
    // While untold, the caller's thread also wakes when the results fill what may be held.
    wake_caller = waiting_for_ == k || (untold_ && held_ >= untold_held_);
  }
  if (unmap) mapped_->Done(k);
  if (wake_caller) done_cv_.notify_one();
}

void Scan::Hand(size_t k, size_t worker, Finishing& f, const Window& w, const Parsed& rec,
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
      std::string& joined = f.joined.emplace_back(s.substr(item.begin, item.end - item.begin));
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
  const int joined = JoinedItems(start, shapes_[k]);
  if (joined < 0) return SIZE_MAX;
  const int whole = (kItemsPerRecord - joined) % kItemsPerRecord;
  const int64_t at = shapes_[k].marks.last_begin[static_cast<size_t>(whole)];
  return at < 0 ? SIZE_MAX : static_cast<size_t>(at);
}

// From the record that begins at p[at], with the reader in `state` before it: the record that
// holds the byte the handler wants next, or the chunk's last record. `record_bytes`, the size of
// the record before: a wanted byte within as many bytes is taken to be in this record without
// walking it, which reading it would do again (where it is not, the record is read for nothing).
// The walk takes up from the chunk's last checkpoint before that byte, where it is past p[at]
// and the chunk's checkpoints tell of its records (`joined_items`, JoinedItems).
size_t Scan::SkipUnwanted(size_t slot, size_t worker, const char* p, size_t at, size_t n,
                          uint8_t state, size_t record_bytes, const Checkpoints& checkpoints,
                          int joined_items) {
  const size_t wanted = handler_.NextWanted(slot, worker, at);
  if (wanted - at <= record_bytes) return at;
  const size_t to = std::min(wanted, n - 1);
  if (joined_items >= 0) {
    auto after = std::upper_bound(checkpoints.begin(), checkpoints.end(), to,
                                  [](size_t byte, const Checkpoint& c) { return byte < c.at; });
    if (after != checkpoints.begin() && std::prev(after)->at > at) {
      const Checkpoint& c = *std::prev(after);
      const auto items = static_cast<uint8_t>((joined_items + c.items) % kItemsPerRecord);
      // None where one record runs on over the whole way from there: it is the one before.
      const size_t begin = LastRecordBeginFrom(p, c.at, to, c.state, items);
      if (begin != SIZE_MAX) return begin;
    }
  }
  return LastRecordBegin(p, at, to, state);
}

void Scan::Records(size_t k, size_t worker, std::string_view bytes, const Start& start) {
  const size_t index = k % slots_.size();
  const uint64_t begin = file_.begin + static_cast<uint64_t>(k) * chunk_;
  const char* p = bytes.data();
  const size_t n = bytes.size();
  Finishing& f = finishing_[worker];
  f.joined.clear();
  handler_.BeginChunk(index, worker, bytes, begin);
  LineFinder lines(bytes, begin, start.line, start.after_cr);
  Slot& slot = slots_[index];
  slot.handled = true;
  try {
    uint8_t state = start.state;
    uint64_t items = start.item;
    bool may_skip = MaySkip(k, start);
    const int joined_items = JoinedItems(start, shapes_[k]);
    size_t at = SIZE_MAX;
    if (may_skip && handler_.NextWanted(index, worker, 0) == SIZE_MAX) {
      // The reader's state before that record is not known, nor needed: no record comes after.
      at = LastRecord(k, start);
      may_skip = false;
    }
    if (at == SIZE_MAX) at = Walk<true>(p, 0, n, state, items);
    size_t record_bytes = 0;
    Window chunk{nullptr, begin, false, kFirstSpill, {}, bytes};
    // Only the chunk's last record may need it.
    Window spill{&f.spill, 0, true, kFirstSpill, [this, k, &f](size_t more) { Grow(k, f, more); },
                 {}};
    Parsed rec;
    while (at < n) {
      if (may_skip) {
        at = SkipUnwanted(index, worker, p, at, n, state, record_bytes, checkpoints_[k],
                          joined_items);
      }
      Window* w = &chunk;
      Outcome outcome = ParseRecord(file_, chunk, at, rec);
      if (outcome == Outcome::kNeedMore) {
        // The record runs on past the chunk: read it again with the bytes after the chunk.
        f.spill.assign(bytes, at);
        spill.offset = begin + at;
        w = &spill;
        outcome = ParseRecord(file_, spill, 0, rec);
      }
      if (outcome == Outcome::kFailed)
        throw CatalogError(file_.path, lines.At(begin + at), rec.cause);
      Hand(k, worker, f, *w, rec, begin + at, lines);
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
void Scan::Grow(size_t k, Finishing& f, size_t bytes) {
  if (bytes <= kSpareSpill) return;
  const uint64_t need = bytes * (kSpillPerRecordByte + handler_.BytesPerRecordByte());
  if (need <= f.taken) return;
  if (!budget_->Take(k, need - f.taken)) throw ReadingCancelled();
  f.taken = need;
}

// After a chunk with a long record: its buffers go, so that a worker that once read a long
// record does not keep its memory for good.
void Scan::Release(Finishing& f) {
  // Exchanged, not assigned: a string assigned an empty one keeps its buffer.
  std::exchange(f.spill, std::string());
  std::exchange(f.joined, std::deque<std::string>());
}

void Scan::GiveBack(size_t k, size_t worker, Finishing& f) {
  Release(f);
  handler_.LetGo(worker);
  budget_->GiveBack(k);
  f.taken = 0;
}

// A scan run for its caller, and ended for it whether it returns or throws: false where the file
// is to be read again as CP932.
bool RunScan(const CatalogFile& file, ScanHandler& handler, const ScanOptions& options, bool utf8,
             bool untold) {
  const auto scan = std::make_shared<Scan>(file, handler, options, utf8, untold);
  struct Ending {
    Scan& scan;
    ~Ending() { scan.Finish(); }
  } ending{*scan};
  return scan->Run();
}

}  // namespace

void ScanCatalog(const CatalogFile& file, ScanHandler& handler, const ScanOptions& options) {
  if (RunScan(file, handler, options, file.utf8, file.utf8_pending)) return;
  // Not UTF-8 after all: read again, as CP932, and counted again from none.
  if (file.progress) file.progress->Begin(file.end - file.begin);
  RunScan(file, handler, options, false, false);
}

}  // namespace quorvel
