// The scan of the romaji search's set prefilter against Vectorscan's, on the same byte
// sequences over the same catalog file held in memory, on one core: the time each takes, and
// the places each finds (the same, or the comparison says so).
#include <hs/hs.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "catalog/search/pair_scan.h"
#include "catalog/search/romaji_dictionary.h"
#include "catalog/search/romaji_words.h"
#include "catalog/search/set_prefilter.h"
#include "catalog/text/search_form.h"
#include "catalog/text/utf8.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

// Each word goes through both scans in turn. The first time covers building the PairScan as well
// as its search; Vectorscan's compilation is timed apart from its scan and printed as a separate
// figure.
int main(int argc, char** argv) {
  using namespace quorvel;
  if (argc < 3) {
    std::fprintf(stderr, "usage: quorvel-set-scan-bench CATALOG WORD...\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  // The whole file is read before any clock starts, so reading the disk counts in neither time.
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string problem;
  const auto dictionary = RomajiDictionary::Open(
      RomajiDictionaryPath(std::getenv("QUORVEL_ROMAJI_DICTIONARY")), problem);
  for (int w = 2; w < argc; ++w) {
    std::vector<std::string> forms;
    // Without a dictionary the words are still looked up, with a null pointer in its place.
    for (const std::u16string& word :
         FindRomajiWords(DecodeUtf8(argv[w]), dictionary ? &*dictionary : nullptr).alternatives) {
      forms.push_back(SearchForm(word));
    }
    const std::vector<BytePattern> sequences = SetSequences(forms);

    auto start = std::chrono::steady_clock::now();
    const PairScan scan(sequences);
    std::vector<uint32_t> ours;
    scan.Find(text, ours);
    const double ours_s = Seconds(start);

    start = std::chrono::steady_clock::now();
    std::vector<std::string> literals;
    std::vector<const char*> pointers;
    std::vector<size_t> lengths;
    std::vector<unsigned> flags, ids;
    // All literals are made before any pointer is taken: growing the vector can move its strings,
    // and a short string's bytes may move with it, leaving earlier data() pointers dangling.
    for (const BytePattern& p : sequences) {
      literals.emplace_back(reinterpret_cast<const char*>(p.bytes.data()), p.size);
    }
    for (size_t i = 0; i < literals.size(); ++i) {
      pointers.push_back(literals[i].data());
      lengths.push_back(literals[i].size());
      flags.push_back(0);
      // The id is the literal's index, by which the callback finds its length again.
      ids.push_back(static_cast<unsigned>(i));
    }
    hs_database_t* database = nullptr;
    hs_compile_error_t* error = nullptr;
    if (hs_compile_lit_multi(pointers.data(), flags.data(), ids.data(), lengths.data(),
                             static_cast<unsigned>(literals.size()), HS_MODE_BLOCK, nullptr,
                             &database, &error) != HS_SUCCESS) {
      std::fprintf(stderr, "vectorscan: %s\n", error->message);
      return 1;
    }
    // Null asks hs_alloc_scratch for a new scratch space; a non-null value would be taken for an
    // existing one.
    hs_scratch_t* scratch = nullptr;
    hs_alloc_scratch(database, &scratch);
    const double compile_s = Seconds(start);
    struct Found {
      std::vector<uint32_t> starts;
      const std::vector<std::string>* literals;
    } theirs{{}, &literals};
    // Restarted here, so that copying the literals, compiling and allocating scratch stay in
    // compile_s alone.
    start = std::chrono::steady_clock::now();
    hs_scan(
        database, text.data(), static_cast<unsigned>(text.size()), 0, scratch,
        [](unsigned id, unsigned long long, unsigned long long to, unsigned, void* context) {
          auto* found = static_cast<Found*>(context);
          // Vectorscan gives the offset just past a match, so the start is that less the literal's
          // length: a 6-byte literal ending at 106 starts at 100.
          found->starts.push_back(static_cast<uint32_t>(to - (*found->literals)[id].size()));
          // Zero lets the scan go on; any other value would end it at this match.
          return 0;
        },
        &theirs);
    const double theirs_s = Seconds(start);
    // Matches come by where they end, and two literals can start at one place: 100 to 103 and 100
    // to 106 give 100 twice. The comparison below is element by element, so the starts are sorted
    // and repeats dropped first.
    std::sort(theirs.starts.begin(), theirs.starts.end());
    theirs.starts.erase(std::unique(theirs.starts.begin(), theirs.starts.end()),
                        theirs.starts.end());
    std::printf(
        "%s: %zu words, %zu sequences; ours %.3f s, vectorscan %.3f s (+ %.3f s to compile); "
        "places %zu / %zu%s\n",
        argv[w], forms.size(), sequences.size(), ours_s, theirs_s, compile_s, ours.size(),
        theirs.starts.size(), ours == theirs.starts ? "" : " DIFFER");
    hs_free_scratch(scratch);
    hs_free_database(database);
  }
  return 0;
}
