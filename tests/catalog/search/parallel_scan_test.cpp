// The parallel scan against the sequential reader: on generated catalogs whose quoted line
// ends, commas, spaces, blank lines and invalid bytes fall on every chunk edge, the search and
// the catalog list hand on the same lines and warnings in the same order, and fail with the
// same message after the same lines, for every thread count from 1 to 16 and chunks down to one
// byte, as lines one by one, as UTF-8 text and in blocks.
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "catalog/format/catalog_error.h"
#include "catalog/format/catalog_reader.h"
#include "catalog/format/grammar.h"
#include "catalog/format/parallel_scan.h"
#include "catalog/lines/catalog_list.h"
#include "catalog/search/search.h"
#include "catalog/system/worker_pool.h"
#include "catalog/text/chars.h"
#include "catalog/text/columns.h"
#include "catalog/text/utf8.h"
#include "tests/support/named_case.h"
#include "tests/support/plain_scan.h"
#include "tests/support/test_files.h"

namespace quorvel {
namespace {

using test::Cp932;
using test::Events;
using test::ParallelList;
using test::ParallelSearch;
using test::ReaderList;
using test::ReaderSearch;
using test::TempFolder;

// Text that items are made of, as CP932 bytes: letters in both widths and cases, kana, kanji,
// bytes that are no CP932 at all, a lone lead byte, the DOS end-of-file byte and quotes.
const std::vector<std::string> kPieces = [] {
  std::vector<std::string> pieces;
  for (const char* text : {"a", "B", "x", "0", "ａ", "Ｂ", "ア", "ガ", "ｱ", "ｶﾞ", "が", "漢", "表",
                           "ソ", "―", "～", "　", "-", "\\"}) {
    pieces.push_back(Cp932(text));
  }
  for (const char* bad : {"\x80", "\xA0", "\xFD", "\xFF", "\x82\xFF", "\x81", "\x1A"}) {
    pieces.push_back(bad);
  }
  return pieces;
}();

const std::vector<std::string> kUtf8Pieces = {"a",  "B",  "ａ", "ア",
                                              "ｶﾞ", "漢", "ü",  "\xF0\x9F\x98\x80"};

class CatalogMaker {
 public:
  CatalogMaker(unsigned seed, bool utf8) : rng_(seed), utf8_(utf8) {}

  // `count` records in every form the reader accepts.
  std::string Make(int count) {
    std::string out = utf8_ ? "\xEF\xBB\xBF" : "";
    for (int i = 0; i < count; ++i) {
      for (int item = 0; item < 4; ++item) {
        out += Item(item);
        if (item < 3) {
          out += Roll(8) == 0 ? LineEnd() : ",";
          if (Roll(10) == 0) out += "  ";
        }
      }
      switch (Roll(12)) {
        case 0:
          out += ",";  // the next record on the same line
          break;
        case 1:
          out += "\r\n  \r\n\n";  // blank lines between records
          break;
        default:
          out += LineEnd();
      }
    }
    return out;
  }

  // A file cut at a random byte, usually inside a record.
  std::string Cut(const std::string& catalog) {
    return catalog.substr(0, std::uniform_int_distribution<size_t>(0, catalog.size())(rng_));
  }

 private:
  int Roll(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

  std::string LineEnd() {
    const int r = Roll(4);
    return r == 0 ? "\n" : r == 1 ? "\r" : "\r\n";
  }

  std::string Text(int max_pieces, bool quoted) {
    const std::vector<std::string>& pieces = utf8_ ? kUtf8Pieces : kPieces;
    std::string text;
    for (int n = Roll(max_pieces + 1); n > 0; --n) {
      const int r = Roll(16);
      if (quoted && r == 0) {
        text += ",";
      } else if (quoted && r == 1) {
        text += LineEnd();
      } else if (r == 2) {
        text += " ";
      } else {
        text += pieces[static_cast<size_t>(Roll(static_cast<int>(pieces.size())))];
      }
    }
    return text;
  }

  std::string Item(int item) {
    // Group codes repeat, in another case or with spaces, so that runs form; now and then one
    // is long enough to push the path over its column.
    if (item == 0) {
      const int r = Roll(10);
      if (r < 4) group_ = "1" + Text(3, false);
      if (r == 4) group_ = "1ABCDEFGHIJKLMN";
      if (r == 5) return "\"" + std::string(" ") + group_ + " \"";
      if (r == 6) return "1abcdefghijklmn";
      if (r == 7) return "";
    }
    const int r = Roll(10);
    const int size = item == 1 ? 4 : 14;
    if (r < 4) {
      std::string text = Text(size, false);
      // An unquoted item can hold a quote, only not as its first byte.
      if (Roll(6) == 0) text = "x\"" + text;
      return text;
    }
    std::string quoted = "\"" + Text(size, true) + "\"";
    if (r == 4) quoted += Text(2, false);  // text after the closing quote
    return quoted;
  }

  std::mt19937 rng_;
  bool utf8_;
  std::string group_ = "1A";
};

// The plain results of one catalog, worked out once for all the ways of scanning it.
struct Expected {
  std::string path;
  std::vector<std::u16string> keywords;
  Events list;
  std::vector<Events> searches;
};

Expected Expect(const std::string& path, std::vector<std::u16string> keywords) {
  Expected expected{path, std::move(keywords), ReaderList(path), {}};
  for (const std::u16string& keyword : expected.keywords) {
    expected.searches.push_back(ReaderSearch(path, keyword));
  }
  return expected;
}

void ExpectSame(const Expected& expected, const ScanOptions& options) {
  const std::string how = "threads " + std::to_string(options.threads) + ", chunk " +
                          std::to_string(options.chunk_bytes) +
                          (options.map ? ", mapped " + std::to_string(options.map_bytes) : "") +
                          (options.retake_after.count() == 0 ? ", shaped again at once" : "");
  // The text is written straight from the bytes; the rule on control characters alternates.
  const Controls controls = options.chunk_bytes % 2 ? Controls::kSpaces : Controls::kKept;
  EXPECT_EQ(ParallelList(expected.path, options), expected.list) << how;
  EXPECT_EQ(ParallelList(expected.path, options, test::Output::kText, controls),
            test::AsText(expected.list, controls))
      << how;
  EXPECT_EQ(ParallelList(expected.path, options, test::Output::kBlocks), expected.list) << how;
  for (size_t i = 0; i < expected.keywords.size(); ++i) {
    const std::u16string& keyword = expected.keywords[i];
    EXPECT_EQ(ParallelSearch(expected.path, keyword, options), expected.searches[i])
        << how << ", keyword " << ToUtf8(keyword);
    EXPECT_EQ(ParallelSearch(expected.path, keyword, options, test::Output::kText, controls),
              test::AsText(expected.searches[i], controls))
        << how << ", keyword " << ToUtf8(keyword);
    EXPECT_EQ(ParallelSearch(expected.path, keyword, options, test::Output::kBlocks),
              expected.searches[i])
        << how << ", keyword " << ToUtf8(keyword);
  }
}

class ParallelScan : public testing::TestWithParam<unsigned> {};

TEST_P(ParallelScan, SameAsTheReader) {
  const unsigned threads = GetParam();
  TempFolder folder;
  std::vector<Expected> catalogs;
  for (unsigned seed = 0; seed < 4; ++seed) {
    CatalogMaker maker(threads * 16 + seed, seed == 3);
    std::string catalog = maker.Make(30);
    // Every other catalog is cut short: a record left open, or a quote never closed.
    if (seed % 2 == 1) catalog = maker.Cut(catalog);
    catalogs.push_back(Expect(folder.Write("c" + std::to_string(seed) + ".csv", catalog),
                              {u"a", u"\uFF71", u"1a", u"\u6F22 ", u"\u3000"}));
  }
  size_t events = 0, failures = 0;
  for (const Expected& expected : catalogs) {
    events += expected.list.size();
    failures += !expected.list.empty() && expected.list.back()[0] == 'E';
    // 200 bytes: chunks of a few blocks, whose shapes are walked 64 bytes at a time.
    for (size_t chunk : {1, 3, 8, 64, 200, 0}) {
      ScanOptions options;
      options.threads = threads;
      options.chunk_bytes = chunk;
      // Read with pread, and through mappings of a few chunks each, mapped and let go as the
      // chunks are read. With an odd number of threads, every chunk a worker is still shaping
      // when another has nothing to do is shaped again, and the first shape published taken.
      for (bool map : {false, true}) {
        options.map = map;
        options.map_bytes = 3 * chunk;
        if (threads % 2 == 1) options.retake_after = {};
        ExpectSame(expected, options);
      }
    }
  }
  // The catalogs give lines, and some of them fail, so the comparison is of something.
  EXPECT_GT(events, 30u);
  EXPECT_GE(failures, 1u);
}

INSTANTIATE_TEST_SUITE_P(Threads, ParallelScan, testing::Range(1u, 17u));

// Record and line boundaries that each fall on a chunk edge, one at a time.
struct EdgeCase : test::NamedCase<EdgeCase> {
  std::string bytes;
};

std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

class ParallelEdges : public testing::TestWithParam<EdgeCase> {};

TEST_P(ParallelEdges, SameAsTheReaderForEveryCut) {
  TempFolder folder;
  const std::string& bytes = GetParam().bytes;
  // "ft" runs from one item into the next ("f,T"): a chunk whose bytes hold no candidate may
  // still hold it.
  const Expected expected = Expect(folder.Write("c.csv", bytes), {u"a", u"r", u"\u8868", u"ft"});
  for (size_t chunk = 1; chunk <= bytes.size() + 1; ++chunk) {
    for (unsigned threads : {1u, 3u}) {
      ScanOptions options;
      options.threads = threads;
      options.chunk_bytes = chunk;
      options.map = threads == 3;
      options.map_bytes = 2 * chunk;
      options.retake_after = {};
      ExpectSame(expected, options);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParallelEdges,
    testing::Values(
        EdgeCase{"QuotedLineEnds", "1A,f,\"a\r\nb\",\"r\rr\nr\"\r\n2B,g,\"t,\",r\r\n"},
        EdgeCase{"BlankLinesAndSpaces", "  1A ,f,T,R\r\n  \r\n\n  2B,  g,\r\n T,\n\n R\n"},
        EdgeCase{"EmptyItems", ",,,\r\n1A,,,\r\n,\r\n,,\r\n"},
        // 表 is 0x95 0x5C: here its bytes stand on both sides of the closing quote.
        EdgeCase{"CharacterAcrossTheQuote", "1A,f,\"\x95\"\x5C,R\r\n2B,g,T,R\r\n3C,h,T,R\r\n"},
        EdgeCase{"TextAfterTheQuote", "\"1A\"x y,\"f\" ,\"T\"\"\",R\r\n2B,g,T,R"},
        EdgeCase{"RecordsOnOneLine", "1A,f,T,R,2B,g,T,R,  3C,h,T,R,"},
        EdgeCase{"TrailBytesAndBadBytes",
                 "1\x82\xA0,\x83\x5C,\"\x81\",\x81\r\n2\xFF,\x80,\"\xFD\x82\",r"},
        // Each warning parts the lines of a chunk: lines before it, between two and after.
        EdgeCase{"WarningsBetweenLines",
                 "1A,f,T,R\r\n2B,a-name-wider-than-the-path-column.txt,T,R\r\n3C,g,T,R\r\n"
                 "4D,h,T,R\r\n5E,another-name-wider-than-the-column.txt,T,R\r\n5e,i,T,R\r\n"
                 "6F,j,T,R\r\n"},
        EdgeCase{"UnclosedQuote", "1A,f,T,R\r\n2B,g,\"T\r\nR\r\n"},
        EdgeCase{"EndsInsideARecord", "1A,f,T,R\r\n2B,g,\r\n  \r\n"},
        EdgeCase{"EndsAfterAComma", "1A,f,T,R\r\n2B,g,T,"},
        // Whole records in a chunk that hold nothing for a rare keyword are passed over
        // unread: a match among them across two items, across a quote or plain, and the
        // failure at the end, must all still be found.
        EdgeCase{"RareMatchesAmongWholeRecords",
                 Repeat("1A,g,T,R\r\n", 6) + "2B,f,T,R\r\n" + Repeat("1A,g,\"T\",R\r\n", 6) +
                     "3C,g,\"x\x95\"\x5C,R\r\n" + Repeat("1A,g,T,R\n", 6) + "4D,g,T,\x95\x5C\r\n" +
                     Repeat("1A,g,T,R\r", 6) + "5E,g,T,"},
        EdgeCase{"ByteOrderMark",
                 "\xEF\xBB\xBF"
                 "1A,f,\"\xE6\xBC\xA2\",r\r\n2B,g,T,R\r\n"}),
    test::CaseName());

// A file whose encoding the opening leaves to the scan: UTF-8 throughout, CP932 whose first
// bytes past ASCII are UTF-8 too, half-width katakana pairs alone (CP932, though every sequence
// is UTF-8) and UTF-8 with one bad byte at the end; and ASCII alone, which the opening reads to
// its end and tells. The scan tells each as the opening would have, whatever the chunks, the
// threads and the results it may hold meanwhile, and hands on the reader's lines.
struct UntoldCase : test::NamedCase<UntoldCase> {
  std::string bytes;
  bool untold = true;
};

class UntoldEncoding : public testing::TestWithParam<UntoldCase> {};

TEST_P(UntoldEncoding, SameAsTheReader) {
  TempFolder folder;
  const std::string path = folder.Write("c.csv", GetParam().bytes);
  const std::vector<std::u16string> keywords = {u"a", u"\uFF71", u"\u6F22", u"\uFF8D"};
  const Events list = ReaderList(path);
  std::vector<Events> found;
  for (const std::u16string& keyword : keywords) found.push_back(ReaderSearch(path, keyword));
  for (uint64_t telling : {0, 5}) {
    ASSERT_EQ(OpenCatalogFile(path, kMaxItemBytes, nullptr, telling).utf8_pending,
              GetParam().untold);
    for (size_t chunk : {1, 3, 8, 64, 0}) {
      for (unsigned threads : {1u, 3u}) {
        // What the results may come to while untold is an eighth of the memory. Read with
        // pread the scan tells as it reads; mapped, it checks every chunk first.
        for (auto [memory, map] : {std::pair<uint64_t, bool>{0, false},
                                   {8, false},
                                   {1600, false},
                                   {0, true},
                                   {8, true},
                                   {1600, true}}) {
          ScanOptions options;
          options.threads = threads;
          options.chunk_bytes = chunk;
          options.memory_bytes = memory;
          options.map = map;
          options.map_bytes = 2 * chunk;
          // Mapped, a chunk still checked or shaped when another worker has nothing to do is
          // checked or shaped again.
          options.retake_after = {};
          const std::string how = "telling " + std::to_string(telling) + ", chunk " +
                                  std::to_string(chunk) + ", threads " + std::to_string(threads) +
                                  ", memory " + std::to_string(memory) + (map ? ", mapped" : "");
          EXPECT_EQ(ParallelList(path, options, test::Output::kEachLine, Controls::kKept, telling),
                    list)
              << how;
          EXPECT_EQ(ParallelList(path, options, test::Output::kText, Controls::kSpaces, telling),
                    test::AsText(list, Controls::kSpaces))
              << how;
          for (size_t i = 0; i < keywords.size(); ++i) {
            EXPECT_EQ(ParallelSearch(path, keywords[i], options, test::Output::kEachLine,
                                     Controls::kKept, telling),
                      found[i])
                << how << ", keyword " << ToUtf8(keywords[i]);
          }
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UntoldEncoding,
    testing::Values(
        UntoldCase{"Utf8", Repeat("1A,a.txt,\"漢字ｱa\",ü😀\r\n2B,b.txt,ｱｲ,\"x,y\"\r\n", 4) +
                               "3C,c.txt,\"end\r\n"},
        UntoldCase{"Cp932AfterAKatakanaPair", Repeat(Cp932("1A,a.txt,ﾍｱ,def\r\n"), 3) +
                                                  Cp932("2B,b.txt,漢字ｱa,表\r\n3C,c.txt,ｱ,r\r\n")},
        UntoldCase{"AsciiAlone", Repeat("1A,a.txt,abc,def\r\n2b,b.txt,\"x\"\"y\",a\r\n", 4), false},
        UntoldCase{"KatakanaPairsAlone", Repeat("1A,a.txt,\xCD\xB1\xCF\xBD,a\r\n", 6)},
        UntoldCase{"Utf8WithABadByteAtTheEnd",
                   Repeat("1A,a.txt,\"漢字ｱa\",ü😀\r\n", 5) + "2B,b.txt,x,\xE6\xBC"}),
    test::CaseName());

// Threads that cannot be made: the scan goes on with those it has, or on the caller's thread.
TEST(ParallelScanThreads, NoThreadToBeHadIsNoFailure) {
  TempFolder folder;
  CatalogMaker maker(7, false);
  const Expected expected = Expect(folder.Write("c.csv", maker.Make(60)), {u"a"});
  for (int allowed : {0, 1, 2}) {
    int made = 0;
    ScanOptions options;
    options.threads = 4;
    options.chunk_bytes = 16;
    options.start_thread = [&](std::function<void()> work) {
      if (made == allowed)
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
      ++made;
      std::thread(std::move(work)).detach();
    };
    ExpectSame(expected, options);
  }
}

// A search whose few hits lie far apart in chunks of many blocks: the records before each are
// passed over from the checkpoints of the chunk's shape, which are 4 KiB apart, and the lines
// are the reader's. A long record runs on over several checkpoints.
TEST(ParallelScanSkips, SameAsTheReaderFromCheckpoints) {
  TempFolder folder;
  std::mt19937 rng(23);
  // Items whose quotes close where they end, so that the records between hits may be passed
  // over; quotes that hold commas and line ends, blank lines, spaces after the separators.
  std::string catalog;
  for (int i = 0; i < 1800; ++i) {
    const std::string remark = std::string(rng() % 120, i % 3 ? 'r' : ' ');
    std::string record = std::to_string(i % 9) + "G,f" + std::to_string(i) + ".txt, \"会議," +
                         (i % 5 ? "資料" : "議事\r\n録") + "\",\"" + remark + "\"\r\n";
    if (i % 300 == 150) record = "1A,f.txt,t鬱蒼,r\r\n\r\n";
    if (i == 1000) record = "1A,long.txt,\"" + std::string(9000, 'x') + "\",鬱蒼\r\n";
    catalog += Cp932(record);
  }
  const Expected expected = Expect(folder.Write("c.csv", catalog), {u"鬱蒼", u"long"});
  ASSERT_EQ(expected.searches[0].size(), 7u);
  for (const unsigned threads : {1u, 3u}) {
    for (const size_t chunk : {size_t{8192}, size_t{20000}, size_t{0}}) {
      for (const bool map : {false, true}) {
        ScanOptions options;
        options.threads = threads;
        options.chunk_bytes = chunk;
        options.map = map;
        ExpectSame(expected, options);
      }
    }
  }
}

// Workers on the threads of a pool, one scan after another: the threads the first scan started,
// and those started ahead, take the workers of the next ones, each scan's results the reader's.
TEST(ParallelScanThreads, ScansOnOnePool) {
  TempFolder folder;
  CatalogMaker maker(11, false);
  const Expected expected = Expect(folder.Write("c.csv", maker.Make(80)), {u"a", u"表"});
  WorkerPool pool;
  pool.StartAhead(2);
  const ScanOptions on_pool = ScanOptionsOn(pool);
  size_t workers = 0;
  for (int round = 0; round < 3; ++round) {
    ScanOptions options;
    options.threads = 5;
    options.chunk_bytes = 32;
    options.retake_after = std::chrono::microseconds(0);
    options.start_thread = [&](std::function<void()> work) {
      ++workers;
      on_pool.start_thread(std::move(work));
    };
    ExpectSame(expected, options);
  }
  // A scan's workers may still be leaving as the next scan starts, and a thread is started for
  // each of those; but most are taken by the threads of the scans before.
  EXPECT_GE(pool.threads(), 5u);
  EXPECT_LT(pool.threads(), workers / 2);
}

// A file cut short while the scan reads it fails as a file that shrank, read with pread or
// through a mapping, whose lost pages would otherwise have ended the process with SIGBUS, and
// whose last page reads as zeros past the new end without any fault. The lines of the chunks
// before stay handed on.
struct CutCase : test::NamedCase<CutCase> {
  bool map;
  size_t cut;  // the bytes taken off the end of the file
};

class CutShortWhileRead : public testing::TestWithParam<CutCase> {};

TEST_P(CutShortWhileRead, FailsAsShortened) {
  constexpr size_t kChunk = 8192;
  TempFolder folder;
  std::string catalog;
  std::vector<size_t> record_begins;
  // The last chunk is longer than what a record before it reads on into it.
  for (int i = 0; catalog.size() < 3 * kChunk + 6000; ++i) {
    record_begins.push_back(catalog.size());
    catalog += Cp932("1A,file" + std::to_string(i) + ".txt,表,R\r\n");
  }
  const size_t left = GetParam().cut > catalog.size() ? 0 : catalog.size() - GetParam().cut;
  const std::string path = folder.Write("c.csv", catalog);
  ScanOptions options;
  options.threads = 1;
  options.chunk_bytes = kChunk;
  options.map = GetParam().map;
  options.map_bytes = 2 * kChunk;
  size_t lines = 0;
  EachLine sink([&](std::u16string) {
    if (lines++ == 0) {
      EXPECT_EQ(::truncate(path.c_str(), static_cast<off_t>(left)), 0);
    }
  });
  std::string failure;
  try {
    SearchCatalog(OpenCatalogFile(path), u"表", sink, options);
  } catch (const CatalogError& e) {
    failure = e.what();
  }
  // The first chunk is read before the cut, and the chunk the new end falls in fails.
  const size_t whole = std::max(kChunk, left / kChunk * kChunk);
  EXPECT_EQ(lines, static_cast<size_t>(std::count_if(record_begins.begin(), record_begins.end(),
                                                     [&](size_t at) { return at < whole; })));
  EXPECT_TRUE(failure.ends_with(ShortenedWhileRead())) << failure;
}

INSTANTIATE_TEST_SUITE_P(Cases, CutShortWhileRead,
                         testing::Values(CutCase{"ReadToNothing", false, SIZE_MAX},
                                         CutCase{"MappedToNothing", true, SIZE_MAX},
                                         CutCase{"ReadInTheLastPage", false, 5},
                                         CutCase{"MappedInTheLastPage", true, 5}),
                         test::CaseName());

// taskset narrows the cores the scan uses.
TEST(ParallelScanThreads, CoresFollowTheAffinity) {
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  EXPECT_EQ(UsableCores(), std::min<unsigned>(static_cast<unsigned>(CPU_COUNT(&all)),
                                              std::thread::hardware_concurrency()));
  cpu_set_t one;
  CPU_ZERO(&one);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &all)) {
      CPU_SET(cpu, &one);
      break;
    }
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  EXPECT_EQ(UsableCores(), 1u);
  ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
}

// The rules of the end of the file and of an item's size, which the scan keeps as the reader
// does: a DOS end-of-file byte as the very last byte of the file is no part of it, anywhere
// else it is data, and an item over 16 MiB fails at the line of its record.
struct LimitCase : test::NamedCase<LimitCase> {
  std::string bytes;
  std::vector<std::string> titles;  // of the lines listed
  std::string failure;              // the end of the message, or empty
};

class ParallelLimits : public testing::TestWithParam<LimitCase> {};

const std::string kBig(size_t{16} << 20, 'x');

TEST_P(ParallelLimits, ListAndFailure) {
  TempFolder folder;
  const std::string path = folder.Write("c.csv", GetParam().bytes);
  const bool big = GetParam().bytes.size() > kBig.size();
  for (size_t chunk : big ? std::vector<size_t>{0, 1 << 20} : std::vector<size_t>{1, 5, 0}) {
    ScanOptions options;
    options.threads = 4;
    options.chunk_bytes = chunk;
    std::vector<std::string> titles;
    std::string failure;
    try {
      EachLine sink(
          [&](std::u16string line) { titles.push_back(ToUtf8(TrimSpaces(line.substr(0, 60)))); });
      LoadCatalogList(OpenCatalogFile(path), sink, {}, options);
    } catch (const CatalogError& e) {
      failure = e.what();
    }
    EXPECT_EQ(titles, GetParam().titles);
    if (GetParam().failure.empty()) {
      EXPECT_EQ(failure, "");
    } else {
      EXPECT_TRUE(failure.ends_with(GetParam().failure)) << failure;
    }
  }
}

// The end-of-file byte right after the last item is not part of the item.
TEST(ParallelLimitsEnd, EndOfFileMarkLeavesTheLastItem) {
  TempFolder folder;
  const std::string path = folder.Write("c.csv", "1A,f,T,R\x1A");
  std::vector<std::u16string> lines;
  EachLine sink([&](std::u16string line) { lines.push_back(line); });
  SearchCatalog(OpenCatalogFile(path), u"T", sink);
  EXPECT_EQ(lines, (std::vector<std::u16string>{ResultLine({u"1A", u"f", u"T", u"R"})}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParallelLimits,
    testing::Values(
        LimitCase{"EndOfFileMarkAfterTheLastRecord", "1A,f,T,R\r\n\x1A", {"T"}, ""},
        LimitCase{"EndOfFileMarkAfterAComma", "1A,f,T,R,\x1A", {"T"}, ""},
        LimitCase{"EndOfFileMarkInsideAnItem", "1A,f,T,R\x1A", {"T"}, ""},
        LimitCase{"EndOfFileMarkWhereAnItemIsDue", "1A,f,T,R\r\n2B,g,U,\x1A", {"T", "U"}, ""},
        LimitCase{"EndOfFileMarkInTheMiddleIsData", "1A,f,T,R\r\n\x1A,g,U,R\r\n", {"T", "U"}, ""},
        LimitCase{"ItemOfSixteenMiB",
                  "1A,f,T,R\r\n2B,g,\"" + kBig + "\",R\r\n3C,h,V,R\r\n",
                  {"T", kBig.substr(0, 60), "V"},
                  ""},
        LimitCase{"ItemOverSixteenMiB",
                  "1A,f,T,R\r\n\r\n2B,g,\"" + kBig + "\"y,R\r\n3C,h,V,R\r\n",
                  {"T"},
                  "の 3 行目: 項目が長すぎます（16 MiB を超えています）"}),
    test::CaseName());

}  // namespace
}  // namespace quorvel

namespace quorvel {
namespace {

// The rule on control characters for a text sink holds in the text: a control character the
// command line prints as a space is a space in the text.
TEST(ParallelScanText, ControlsAreSpacesInTheText) {
  TempFolder folder;
  const std::string path = folder.Write("c.csv", "1A,f,\"T\tU\",R\r\n2B,g,\"V\x01W\",R\r\n");
  const Controls spaces = Controls::kSpaces;
  std::string listed, found;
  ScanOptions options;
  options.threads = 2;
  options.chunk_bytes = 7;
  TextLines list([&](std::string_view lines) { listed += lines; }, spaces);
  TextLines search([&](std::string_view lines) { found += lines; }, spaces);
  LoadCatalogList(OpenCatalogFile(path), list, {}, options);
  SearchCatalog(OpenCatalogFile(path), u"w", search, options);
  EXPECT_EQ(listed, ToUtf8(FitColumns(u"T U", 60) + FitColumns(u"A\\f", 31)) + "\n" +
                        ToUtf8(FitColumns(u"V W", 60) + FitColumns(u"B\\g", 31)) + "\n");
  EXPECT_EQ(found,
            ToUtf8(FitColumns(u"V W", 60) + FitColumns(u"R", 74) + FitColumns(u"B\\g", 31)) + "\n");
}

}  // namespace
}  // namespace quorvel
