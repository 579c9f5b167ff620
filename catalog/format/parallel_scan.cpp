// The parallel scan. Each chunk is read into its worker's buffer and walked twice while its
// bytes are in the cache. The first walk finds the chunk's shape: started from each of the states
// the item reader can stand in at its first byte, which state it ends in and how many items
// end in it. The walks from the different states soon stand in the same state, so this costs
// little more than one walk. A prefix over the chunks' shapes, in order, gives each chunk its
// true start: the state, how far into a record it begins and its line. The second walk starts
// there, skips what belongs to a record begun before, reads every record that begins in the
// chunk, the last one on into the bytes after it, and hands them to the handler. A chunk that
// holds nothing for the handler (a search's prefilter found no candidate in it) is not walked
// again: the first walk noted where its last record begins, and only that one is read.
//
// The items are found on the raw bytes: a CP932 trail byte is never a double quote, a comma,
// a space, CR or LF, and in UTF-8 those bytes stand only for themselves.
#include "catalog/format/parallel_scan.h"

#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "catalog/format/catalog_reader.h"
#include "catalog/system/file_descriptor.h"

namespace quorvel {
namespace {

// Large enough that handing chunks between the threads costs little against reading them (at
// 32 KiB a search with few matches spent a third of its time waking threads), small enough that
// a catalog of a few MiB still keeps every core busy.
constexpr size_t kDefaultChunk = size_t{128} << 10;
constexpr size_t kSlotsPerThread = 8;
// The results of chunks done ahead of the caller that may wait for it, over all threads.
constexpr size_t kHeldBytes = size_t{2} << 20;
constexpr size_t kMaxItem = size_t{16} << 20;
constexpr size_t kFirstSpill = 4096;
// Old Windows tools end a text file with this byte; it is no part of the catalog.
constexpr char kEndOfFileMark = '\x1A';

// The causes of the failures, in the reader's words.
const char* const kUnclosed = "引用符が閉じられないままファイルが終わっています";
const char* const kTooLong = "項目が長すぎます（16 MiB を超えています）";
std::string EndsInRecord(int items) {
  return "レコードの途中でファイルが終わっています（4 項目のうち " + std::to_string(items) +
         " 項目しかありません）";
}

// Where the item reader stands before a byte.
enum State : uint8_t {
  kAfterLine,   // at the start or after a line end: spaces and line ends are skipped
  kAfterComma,  // after a comma: spaces are skipped
  kInItem,      // in an unquoted item, or after an item's closing quote
  kInQuote,     // between an item's quotes
};
constexpr int kStates = 4;
constexpr uint8_t kItemEnds = 4;  // in a step: the byte ends an item

// The step of the reader on each byte in each state: the next state, and whether an item ended.
constexpr auto kSteps = [] {
  std::array<std::array<uint8_t, 256>, kStates> steps{};
  for (int b = 0; b < 256; ++b) {
    const bool line_end = b == '\r' || b == '\n';
    steps[kInQuote][b] = b == '"' ? kInItem : kInQuote;
    steps[kInItem][b] = b == ','   ? kAfterComma | kItemEnds
                        : line_end ? kAfterLine | kItemEnds
                                   : kInItem;
    for (const uint8_t s : {kAfterLine, kAfterComma}) {
      uint8_t next = kInItem;
      if (b == ' ') {
        next = s;
      } else if (b == '"') {
        next = kInQuote;
      } else if (b == ',') {
        next = kAfterComma | kItemEnds;  // an empty item
      } else if (line_end) {
        // A line end after a line end is a blank line; after a comma it ends an empty item.
        next = s == kAfterLine ? kAfterLine : kAfterLine | kItemEnds;
      }
      steps[s][b] = next;
    }
  }
  return steps;
}();

constexpr auto kEndsItem = [] {
  std::array<bool, 256> ends{};
  ends[','] = ends['\r'] = ends['\n'] = true;
  return ends;
}();

// The first comma, CR or LF in [p, end), or end.
const char* FindSeparator(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i comma = _mm_set1_epi8(','), cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
  for (; end - p >= 16; p += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, comma), _mm_cmpeq_epi8(v, cr)),
                                     _mm_cmpeq_epi8(v, lf));
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
    if (mask) return p + std::countr_zero(mask);
  }
#endif
  while (p < end && !kEndsItem[static_cast<unsigned char>(*p)]) ++p;
  return p;
}

// The line ends that begin in p[0, n): every CR, and every LF that does not follow a CR.
// `after_cr`: the byte before p is a CR.
uint64_t CountLineEnds(const char* p, size_t n, bool after_cr) {
  uint64_t count = 0;
  size_t i = 0;
#if defined(__SSE2__)
  // Per 16 bytes, the CRs and the LFs whose byte before is no CR, added up lane by lane; the
  // lanes are summed before any of them can overflow.
  const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n'), zero = _mm_setzero_si128();
  if (n > 16) {
    count += CountLineEnds(p, 1, after_cr);
    for (i = 1; i + 16 <= n;) {
      __m128i lanes = zero;
      for (int round = 0; round < 255 && i + 16 <= n; ++round, i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i - 1));
        const __m128i ends =
            _mm_or_si128(_mm_cmpeq_epi8(v, cr),
                         _mm_andnot_si128(_mm_cmpeq_epi8(before, cr), _mm_cmpeq_epi8(v, lf)));
        lanes = _mm_sub_epi8(lanes, ends);
      }
      const __m128i sums = _mm_sad_epu8(lanes, zero);
      count += static_cast<uint64_t>(_mm_cvtsi128_si32(sums)) +
               static_cast<uint64_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
    }
    after_cr = p[i - 1] == '\r';
  }
#endif
  for (; i < n; ++i) {
    count += p[i] == '\r' || (p[i] == '\n' && !after_cr);
    after_cr = p[i] == '\r';
  }
  return count;
}

// What a walk notes on its way, for a chunk that holds nothing for the handler.
struct Marks {
  // The last byte that begins an item, for each count of the items ended before it, mod 4; -1
  // for none.
  std::array<int64_t, 4> last_begin = {-1, -1, -1, -1};
  // Some item has text after its closing quote: its bytes do not stand together in the chunk.
  bool tails = false;
};

// Walks p[i, n) from `state`, adding the items that end to `items`. With kFindRecord it stops
// at the first byte that begins a record, the first byte of an item when the items so far make
// whole records, and returns its index; otherwise, or when there is none, it returns n.
template <bool kFindRecord>
size_t Walk(const char* p, size_t i, size_t n, uint8_t& state, uint64_t& items,
            Marks* marks = nullptr) {
  while (i < n) {
    if (state == kInQuote) {
      const void* quote = std::memchr(p + i, '"', n - i);
      if (!quote) return n;
      i = static_cast<size_t>(static_cast<const char*>(quote) - p) + 1;
      state = kInItem;
      if (marks && i < n && !kEndsItem[static_cast<unsigned char>(p[i])]) marks->tails = true;
    } else if (state == kInItem) {
      const char* separator = FindSeparator(p + i, p + n);
      if (separator == p + n) return n;
      ++items;
      state = *separator == ',' ? kAfterComma : kAfterLine;
      i = static_cast<size_t>(separator - p) + 1;
    } else {
      const uint8_t step = kSteps[state][static_cast<unsigned char>(p[i])];
      // Anything but a skipped byte begins an item.
      if (kFindRecord && items % 4 == 0 && step != state) return i;
      if (marks && step != state) marks->last_begin[items % 4] = static_cast<int64_t>(i);
      state = step & 3;
      items += step >> 2;
      ++i;
    }
  }
  return n;
}

// For each state at its first byte: the state after a chunk, and the items that end in it, mod 4.
struct Transfer {
  uint8_t state = 0;
  uint8_t items = 0;
};

struct Shape {
  std::array<Transfer, kStates> from;
  // Where the walks from every state come to stand together: the items that ended before it
  // from each state, mod 4, whether that walk met text after a closing quote, and what the one
  // walk after it noted. A record begins at an item's first byte where the items of the record
  // begun before the chunk, those before the joining and those since make whole records.
  std::array<uint8_t, kStates> before{};
  std::array<bool, kStates> tails_before{};
  Marks marks;
  uint64_t line_ends = 0;  // counting an LF at the start as one
  bool starts_lf = false;
  bool ends_cr = false;
};

Shape ShapeOf(std::string_view bytes) {
  const char* p = bytes.data();
  const size_t n = bytes.size();
  Shape shape;
  std::array<uint8_t, kStates> states = {kAfterLine, kAfterComma, kInItem, kInQuote};
  std::array<uint64_t, kStates> items{};
  auto same = [&] {
    return states[0] == states[1] && states[1] == states[2] && states[2] == states[3];
  };
  size_t i = 0;
  // Byte by byte from every state until they all stand in the same one; then one walk does.
  for (; i < n && !same(); ++i) {
    for (int s = 0; s < kStates; ++s) {
      // A closing quote with text after it, as Walk notes it.
      if (states[s] == kInQuote && p[i] == '"' && i + 1 < n &&
          !kEndsItem[static_cast<unsigned char>(p[i + 1])]) {
        shape.tails_before[s] = true;
      }
      const uint8_t step = kSteps[states[s]][static_cast<unsigned char>(p[i])];
      states[s] = step & 3;
      items[s] += step >> 2;
    }
  }
  if (same()) {
    for (int s = 0; s < kStates; ++s) shape.before[s] = static_cast<uint8_t>(items[s] % 4);
    uint8_t state = states[0];
    uint64_t common = 0;
    Walk<false>(p, i, n, state, common, &shape.marks);
    states.fill(state);
    for (uint64_t& count : items) count += common;
  }
  for (int s = 0; s < kStates; ++s) {
    shape.from[s] = {states[s], static_cast<uint8_t>(items[s] % 4)};
  }
  shape.line_ends = CountLineEnds(p, n, false);
  shape.starts_lf = n > 0 && p[0] == '\n';
  shape.ends_cr = n > 0 && p[n - 1] == '\r';
  return shape;
}

// Where a chunk begins: the reader's state, the items of the current record before it, its line.
struct Start {
  uint8_t state = kAfterLine;
  uint8_t item = 0;
  int64_t line = 1;
  bool after_cr = false;
};

Start After(const Start& start, const Shape& shape) {
  const Transfer t = shape.from[start.state];
  Start next;
  next.state = t.state;
  next.item = static_cast<uint8_t>((start.item + t.items) % 4);
  next.line = start.line + static_cast<int64_t>(shape.line_ends) -
              (shape.starts_lf && start.after_cr ? 1 : 0);
  next.after_cr = shape.ends_cr;
  return next;
}

// An item as it stands in a buffer: the part between its quotes (empty for an unquoted item),
// then what follows up to the separator.
struct Span {
  size_t begin = 0, end = 0, tail_begin = 0, tail_end = 0;
  size_t size() const { return end - begin + tail_end - tail_begin; }
};

enum class Separator { kComma, kLineEnd, kEnd };

struct Parsed {
  std::array<Span, 4> items;
  size_t next = 0;  // just past the last item's separator
  Separator last = Separator::kEnd;
  std::string cause;
};

enum class Outcome { kRecord, kNeedMore, kFailed };

// Bytes of the file from `offset` on; a spill window reads on into the file as a record needs.
struct Window {
  std::string* bytes;
  uint64_t offset;
  bool grows;
};

constexpr int kEof = -1;   // the file ends here
constexpr int kMore = -2;  // the window ends here, the file does not

std::thread StartThread(const ScanOptions& options, std::function<void()> work) {
  return options.start_thread ? options.start_thread(std::move(work))
                              : std::thread(std::move(work));
}

class Scan {
 public:
  Scan(const std::string& path, ScanHandler& handler, const ScanOptions& options);
  ~Scan();
  void Run();

 private:
  // What a worker reads a chunk into.
  struct Buffers {
    std::string bytes;
    std::string spill;
    std::deque<std::string> joined;  // items with text after their closing quote
  };
  // A chunk's place between its worker and the caller's thread.
  struct Slot {
    std::exception_ptr failure;
    size_t held = 0;       // bytes of results the handler holds for it
    bool handled = false;  // the handler saw the chunk
  };

  void Work(size_t worker);
  void ProcessChunk(size_t k, size_t worker);
  bool WaitForStart(size_t k, bool shaped, Start& start);
  void Records(size_t k, size_t worker, Buffers& b, const Start& start);
  size_t LastRecordIfNothingIn(size_t k, size_t slot, size_t worker, const Start& start);
  Outcome ParseRecord(Window& w, size_t pos, Parsed& rec);
  void Hand(size_t k, size_t worker, Buffers& b, const Window& w, const Parsed& rec,
            uint64_t offset, LineFinder& lines);
  int Byte(Window& w, size_t pos);
  void ReadAt(std::string& out, size_t at, uint64_t offset, size_t n) const;
  void Deliver(size_t k);

  const std::string& path_;
  ScanHandler& handler_;
  const ScanOptions& options_;
  CatalogReader reader_;  // the open file, with the reader's checks and its encoding
  int fd_ = -1;
  uint64_t body_ = 0;  // past a byte order mark
  uint64_t size_ = 0;  // as the file was when it was opened
  size_t chunk_ = kDefaultChunk;
  size_t chunks_ = 0;
  std::vector<Slot> slots_;
  std::vector<Buffers> buffers_;  // one for each worker
  std::vector<Shape> shapes_;
  std::vector<Start> starts_;

  std::mutex mutex_;
  std::condition_variable room_, started_, done_cv_;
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

Scan::Scan(const std::string& path, ScanHandler& handler, const ScanOptions& options)
    : path_(path), handler_(handler), options_(options), reader_(path) {
  fd_ = reader_.Descriptor();
  struct stat st {};
  if (::fstat(fd_, &st) != 0) {
    throw CatalogError(path_, 0,
                       std::string("ファイルを開けません（") + std::strerror(errno) + "）");
  }
  size_ = static_cast<uint64_t>(st.st_size);
  if (size_ > 0) {
    std::string last;
    ReadAt(last, 0, size_ - 1, 1);
    if (last[0] == kEndOfFileMark) --size_;
  }
  if (reader_.Utf8() && size_ >= 3) {
    std::string head;
    ReadAt(head, 0, 0, 3);
    if (head == "\xEF\xBB\xBF") body_ = 3;
  }
  if (options_.chunk_bytes > 0) chunk_ = options_.chunk_bytes;
  chunks_ = static_cast<size_t>((size_ - body_ + chunk_ - 1) / chunk_);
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
  room_.notify_all();
  started_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void Scan::ReadAt(std::string& out, size_t at, uint64_t offset, size_t n) const {
  out.resize(at + n);
  for (size_t got = 0; got < n;) {
    const ssize_t r = ReadFileAt(fd_, out.data() + at + got, n - got, offset + got);
    if (r < 0) {
      throw CatalogError(path_, 0,
                         std::string("読み取りに失敗しました（") + std::strerror(errno) + "）");
    }
    if (r == 0) throw CatalogError(path_, 0, "読み取りの途中でファイルが短くなりました");
    got += static_cast<size_t>(r);
  }
}

void Scan::Run() {
  if (chunks_ == 0) {
    handler_.Prepare(1, 1, reader_.Utf8());
    return;
  }
  // The caller's thread hands the lines on; the workers leave it a core of its own.
  unsigned threads = options_.threads ? options_.threads : std::max(UsableCores() - 1, 2u);
  threads = static_cast<unsigned>(std::min<size_t>(threads, chunks_));
  // Chunks done ahead of the caller cost only their results, so the workers may run far ahead:
  // one that stalls (its core shared with another program) does not stop the others.
  slots_.resize(threads > 1 ? kSlotsPerThread * threads : 1);
  buffers_.resize(threads);
  handler_.Prepare(slots_.size(), threads, reader_.Utf8());
  if (threads > 1) {
    for (unsigned i = 0; i < threads; ++i) {
      try {
        threads_.push_back(StartThread(options_, [this, i] { Work(i); }));
      } catch (const std::system_error&) {
        break;  // the threads made so far do the work; with none, the caller's thread does
      }
    }
  }
  for (size_t k = 0; k < chunks_; ++k) {
    if (threads_.empty()) {
      ProcessChunk(k, 0);
    } else {
      std::unique_lock lock(mutex_);
      waiting_for_ = k;
      done_cv_.wait(lock, [&] { return done_[k] != 0; });
    }
    Deliver(k);
  }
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
  for (;;) {
    size_t k;
    {
      std::unique_lock lock(mutex_);
      // The chunk the caller waits for is always taken; later ones while there is room.
      auto room = [&] {
        return stop_ || next_ >= chunks_ ||
               (next_ < delivered_ + slots_.size() && (held_ < kHeldBytes || next_ == delivered_));
      };
      room_.wait(lock, room);
      if (stop_ || next_ >= chunks_) return;
      k = next_++;
      if (room()) room_.notify_one();
    }
    ProcessChunk(k, worker);
  }
}

void Scan::ProcessChunk(size_t k, size_t worker) {
  Slot& slot = slots_[k % slots_.size()];
  Buffers& b = buffers_[worker];
  slot.failure = nullptr;
  slot.held = 0;
  slot.handled = false;
  const uint64_t begin = body_ + static_cast<uint64_t>(k) * chunk_;
  bool shaped = false;
  try {
    ReadAt(b.bytes, 0, begin, static_cast<size_t>(std::min<uint64_t>(chunk_, size_ - begin)));
    shapes_[k] = ShapeOf(b.bytes);
    shaped = true;
  } catch (...) {
    slot.failure = std::current_exception();
  }
  Start start;
  if (WaitForStart(k, shaped, start) && shaped) {
    try {
      Records(k, worker, b, start);
    } catch (...) {
      slot.failure = std::current_exception();
    }
  }
  {
    std::lock_guard lock(mutex_);
    done_[k] = 1;
    held_ += slot.held;
    if (waiting_for_ != k) return;
  }
  done_cv_.notify_one();
}

// Publishes the chunk's shape, and waits until its start is known: false when it never will be
// (an earlier chunk could not be read, or the scan stops).
bool Scan::WaitForStart(size_t k, bool shaped, Start& start) {
  std::unique_lock lock(mutex_);
  shaped_[k] = shaped ? 1 : 2;
  const size_t was = known_;
  while (known_ < chunks_ && shaped_[known_] == 1) {
    starts_[known_ + 1] = After(starts_[known_], shapes_[known_]);
    ++known_;
  }
  if (known_ < chunks_ && shaped_[known_] == 2) blocked_ = true;
  if (known_ != was || blocked_) started_.notify_all();
  started_.wait(lock, [&] { return stop_ || known_ >= k || blocked_; });
  if (known_ < k) return false;
  start = starts_[k];
  return true;
}

int Scan::Byte(Window& w, size_t pos) {
  while (pos >= w.bytes->size()) {
    const uint64_t end = w.offset + w.bytes->size();
    if (end >= size_) return kEof;
    if (!w.grows) return kMore;
    const size_t have = w.bytes->size();
    ReadAt(*w.bytes, have, end,
           static_cast<size_t>(std::min<uint64_t>(std::max(have, kFirstSpill), size_ - end)));
  }
  return static_cast<unsigned char>((*w.bytes)[pos]);
}

// Reads the record whose first byte is at `pos`, as CatalogReader::NextRaw does.
Outcome Scan::ParseRecord(Window& w, size_t pos, Parsed& rec) {
  auto fail = [&rec](std::string cause) {
    rec.cause = std::move(cause);
    return Outcome::kFailed;
  };
  Separator last = Separator::kComma;
  for (int i = 0; i < 4; ++i) {
    if (i > 0) {
      if (last == Separator::kEnd) return fail(EndsInRecord(i));
      // After a comma spaces are skipped; after a line end blank lines too.
      for (;;) {
        const int b = Byte(w, pos);
        if (b == kMore) return Outcome::kNeedMore;
        if (b == kEof) {
          if (last == Separator::kLineEnd) return fail(EndsInRecord(i));
          break;
        }
        if (b != ' ' && (last != Separator::kLineEnd || (b != '\r' && b != '\n'))) break;
        ++pos;
      }
    }
    Span& item = rec.items[i];
    int b = Byte(w, pos);
    if (b == kMore) return Outcome::kNeedMore;
    item.begin = item.end = pos;
    if (b == '"') {
      item.begin = item.end = ++pos;
      for (;;) {
        const std::string& s = *w.bytes;
        const void* quote = std::memchr(s.data() + pos, '"', s.size() - pos);
        if (quote) {
          item.end = static_cast<size_t>(static_cast<const char*>(quote) - s.data());
          pos = item.end + 1;
          break;
        }
        pos = s.size();
        if (pos - item.begin > kMaxItem) return fail(kTooLong);
        b = Byte(w, pos);
        if (b == kMore) return Outcome::kNeedMore;
        if (b == kEof) return fail(kUnclosed);
      }
    }
    item.tail_begin = pos;
    for (;;) {
      const std::string& s = *w.bytes;
      pos = static_cast<size_t>(FindSeparator(s.data() + pos, s.data() + s.size()) - s.data());
      if (pos < s.size()) break;
      item.tail_end = pos;
      if (item.size() > kMaxItem) return fail(kTooLong);
      b = Byte(w, pos);
      if (b == kMore) return Outcome::kNeedMore;
      if (b == kEof) break;
    }
    item.tail_end = pos;
    if (item.size() > kMaxItem) return fail(kTooLong);
    b = Byte(w, pos);
    if (b == kEof) {
      last = Separator::kEnd;
    } else {
      ++pos;
      last = b == ',' ? Separator::kComma : Separator::kLineEnd;
      // A CR and the LF after it are one line end; where the window ends after the CR, the
      // record is whole all the same.
      if (b == '\r' && Byte(w, pos) == '\n') ++pos;
    }
  }
  rec.next = pos;
  rec.last = last;
  return Outcome::kRecord;
}

void Scan::Hand(size_t k, size_t worker, Buffers& b, const Window& w, const Parsed& rec,
                uint64_t offset, LineFinder& lines) {
  ScannedRecord record;
  const std::string& s = *w.bytes;
  for (int i = 0; i < 4; ++i) {
    const Span& item = rec.items[i];
    if (item.tail_begin == item.tail_end) {
      record.items[i] = std::string_view(s).substr(item.begin, item.end - item.begin);
    } else if (item.begin == item.end) {
      record.items[i] =
          std::string_view(s).substr(item.tail_begin, item.tail_end - item.tail_begin);
    } else {
      std::string& joined = b.joined.emplace_back(s, item.begin, item.end - item.begin);
      joined.append(s, item.tail_begin, item.tail_end - item.tail_begin);
      record.items[i] = joined;
    }
  }
  record.offset = offset;
  record.end = w.offset + rec.items[3].tail_end;
  record.lines = &lines;
  handler_.Record(k % slots_.size(), worker, record);
}

// Where a chunk holds nothing for the handler, only its last record needs reading: that one
// may run on past the chunk, and fail there, while a record that ends in the chunk cannot fail
// (the chunk is shorter than the longest item). Its first byte, from what the shape noted;
// SIZE_MAX where every record is to be read.
size_t Scan::LastRecordIfNothingIn(size_t k, size_t slot, size_t worker, const Start& start) {
  if (chunk_ > kMaxItem || !handler_.NothingInChunk(slot, worker)) return SIZE_MAX;
  const Shape& shape = shapes_[k];
  if (shape.marks.tails || shape.tails_before[start.state]) return SIZE_MAX;
  const size_t whole = (4 - (start.item + shape.before[start.state]) % 4) % 4;
  const int64_t at = shape.marks.last_begin[whole];
  return at < 0 ? SIZE_MAX : static_cast<size_t>(at);
}

void Scan::Records(size_t k, size_t worker, Buffers& b, const Start& start) {
  const size_t index = k % slots_.size();
  const uint64_t begin = body_ + static_cast<uint64_t>(k) * chunk_;
  const char* p = b.bytes.data();
  const size_t n = b.bytes.size();
  b.joined.clear();
  handler_.BeginChunk(index, worker, b.bytes, begin);
  LineFinder lines(b.bytes, begin, start.line, start.after_cr);
  Slot& slot = slots_[index];
  slot.handled = true;
  try {
    uint8_t state = start.state;
    uint64_t items = start.item;
    size_t at = LastRecordIfNothingIn(k, index, worker, start);
    if (at == SIZE_MAX) at = Walk<true>(p, 0, n, state, items);
    Window chunk{&b.bytes, begin, false};
    Parsed rec;
    while (at < n) {
      Window* w = &chunk;
      Window spill{&b.spill, begin + at, true};
      Outcome outcome = ParseRecord(chunk, at, rec);
      if (outcome == Outcome::kNeedMore) {
        // The record runs on past the chunk: read it again with the bytes after the chunk.
        b.spill.assign(b.bytes, at);
        w = &spill;
        outcome = ParseRecord(spill, 0, rec);
      }
      if (outcome == Outcome::kFailed) throw CatalogError(path_, lines.At(begin + at), rec.cause);
      Hand(k, worker, b, *w, rec, begin + at, lines);
      if (w == &spill || rec.last == Separator::kEnd) break;
      state = rec.last == Separator::kComma ? kAfterComma : kAfterLine;
      items = 0;
      at = Walk<true>(p, rec.next, n, state, items);
    }
  } catch (...) {
    slot.failure = std::current_exception();
  }
  slot.held = handler_.EndChunk(index, worker);
}

}  // namespace

void ScanCatalog(const std::string& path, ScanHandler& handler, const ScanOptions& options) {
  Scan scan(path, handler, options);
  scan.Run();
}

}  // namespace quorvel
