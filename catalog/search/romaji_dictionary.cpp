// The SKK dictionary. Its entries without okurigana come after the line
// ";; okuri-nasi entries.", one to a line: the reading, a space, then /word/word/ where a word
// may carry ";annotation" and a few are (concat "...") forms with octal escapes. SKK keeps them
// sorted by their bytes, and a binary search needs nothing else; a file that is not sorted is
// indexed in order once, so that it is looked up all the same.
#include "catalog/search/romaji_dictionary.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unicode/ucnv.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "catalog/system/file_descriptor.h"

namespace quorvel {
namespace {

// Open accepts the mark where it begins a line and indexes from there; the mark's own line starts
// with ';', so the index passes over it like any comment.
constexpr std::string_view kSectionMark = ";; okuri-nasi entries.";
// A dictionary is a few megabytes; the line offsets are 32 bits.
constexpr size_t kMaxDictionaryBytes = size_t{1} << 30;

// Each failure in Open is worded here, so the message names the path and the reason, then says
// what the search still does.
std::string MissingLine(const std::string& path, const std::string& why) {
  return "ローマ字の辞書 " + path + " " + why +
         "。ローマ字はかなだけで探します（漢字の言葉には skkdic パッケージが要ります）";
}

// The word written in a (concat "...") form, its octal escapes decoded; empty for any other
// form.
std::u16string Concatenated(std::u16string_view form) {
  // The opening quote is part of kOpen, so the loop below starts inside the first string, with
  // `quoted` true.
  constexpr std::u16string_view kOpen = u"(concat \"";
  if (form.substr(0, kOpen.size()) != kOpen) return {};
  std::u16string word;
  bool quoted = true;
  for (size_t i = kOpen.size(); i < form.size(); ++i) {
    const char16_t c = form[i];
    if (!quoted) {
      if (c == u'"') {
        quoted = true;
      } else if (c == u')') {
        // The closing parenthesis is the way to a result: a form that ends before it falls out of
        // the loop and gives an empty word. What follows it, such as an annotation, is not read.
        return word;
      } else if (c != u' ') {
        // Between strings a space may stand; anything else, such as a nested call, gives the form
        // up.
        return {};
      }
    } else if (c == u'"') {
      quoted = false;
    } else if (c == u'\\' && i + 1 < form.size()) {
      // Up to three octal digits make one character: "\057" gives 0, then 5, then 5 * 8 + 7 = 47,
      // a slash, which could not stand in the form itself because Words splits at slashes.
      size_t digits = 0;
      unsigned value = 0;
      while (digits < 3 && i + 1 + digits < form.size() && form[i + 1 + digits] >= u'0' &&
             form[i + 1 + digits] <= u'7') {
        value = value * 8 + (form[i + 1 + digits] - u'0');
        ++digits;
      }
      if (digits == 0) {
        // A backslash before anything but an octal digit yields that character itself, so an
        // escaped quote does not end the string.
        word += form[i + 1];
        ++i;
      } else {
        word += static_cast<char16_t>(value);
        // `i` stands on the backslash; this moves it to the last digit, and the loop's own step
        // goes past it.
        i += digits;
      }
    } else {
      word += c;
    }
  }
  return {};
}

}  // namespace

std::string RomajiDictionaryPath(const char* named) {
  return named && *named ? std::string(named) : std::string(kSkkDictionaryPath);
}

void RomajiDictionary::ConverterCloser::operator()(UConverter* converter) const {
  ucnv_close(converter);
}

std::optional<RomajiDictionary> RomajiDictionary::Open(const std::string& path,
                                                       std::string& problem) {
  // Without waiting: a named pipe in the file's place would wait for a writer for ever.
  const FileDescriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat st {};
  if (!fd.valid() || fstat(fd.get(), &st) != 0) {
    problem = MissingLine(path, errno == ENOENT
                                    ? "がありません"
                                    : "を読めません（" + std::string(std::strerror(errno)) + "）");
    return std::nullopt;
  }
  // The size limit keeps line offsets within uint32_t and the lengths handed to ICU within
  // int32_t.
  if (!S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > kMaxDictionaryBytes) {
    problem =
        MissingLine(path, S_ISREG(st.st_mode) ? "は大きすぎます" : "はファイルではありません");
    return std::nullopt;
  }
  UErrorCode error = U_ZERO_ERROR;
  RomajiDictionary dictionary;
  dictionary.converter_.reset(ucnv_open("EUC-JP", &error));
  if (U_FAILURE(error)) {
    problem = MissingLine(path, "を読めません（EUC-JP の変換がありません）");
    return std::nullopt;
  }
  dictionary.size_ = static_cast<size_t>(st.st_size);
  // mmap refuses a length of zero, so an empty file keeps `bytes_` null and becomes a dictionary
  // without readings.
  if (dictionary.size_ > 0) {
    void* mapped = mmap(nullptr, dictionary.size_, PROT_READ, MAP_PRIVATE, fd.get(), 0);
    if (mapped == MAP_FAILED) {
      problem = MissingLine(path, "を読めません（" + std::string(std::strerror(errno)) + "）");
      return std::nullopt;
    }
    // Set after the check for MAP_FAILED, because the destructor unmaps any pointer that is not
    // null. The mapping outlives the descriptor, which closes on return.
    dictionary.bytes_ = static_cast<const char*>(mapped);
  }
  const std::string_view text(dictionary.bytes_, dictionary.size_);
  // A file of entries alone, without SKK's section lines, is taken whole.
  size_t at = 0;
  for (size_t mark = text.find(kSectionMark); mark != std::string_view::npos;
       mark = text.find(kSectionMark, mark + 1)) {
    if (mark == 0 || text[mark - 1] == '\n') {
      at = mark;
      break;
    }
  }
  bool sorted = true;
  std::string_view last;
  while (at < text.size()) {
    // The last line may lack its newline: npos becomes the end of the text, and the step to end +
    // 1 then ends the loop.
    const size_t end = std::min(text.find('\n', at), text.size());
    const std::string_view line = text.substr(at, end - at);
    const size_t space = line.find(' ');
    // An indexed line has a space after a key of at least one byte; KeyAt relies on that to find
    // where the key ends.
    if (!line.empty() && line[0] != ';' && space != std::string_view::npos && space > 0) {
      const std::string_view key = line.substr(0, space);
      // The comparison is strict, so a repeated key also counts as unsorted and leads to the sort
      // below.
      sorted = sorted && last < key;
      last = key;
      dictionary.lines_.push_back(static_cast<uint32_t>(at));
    }
    at = end + 1;
  }
  if (!sorted) {
    // Stable, so entries with the same key stay in file order, and Words gives their words in that
    // order.
    std::stable_sort(
        dictionary.lines_.begin(), dictionary.lines_.end(),
        [&](uint32_t a, uint32_t b) { return dictionary.KeyAt(a) < dictionary.KeyAt(b); });
  }
  return dictionary;
}

// The source is left with a null pointer, so the mapping has one owner and is unmapped once.
RomajiDictionary::RomajiDictionary(RomajiDictionary&& other) noexcept
    : bytes_(std::exchange(other.bytes_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      lines_(std::move(other.lines_)),
      converter_(std::move(other.converter_)) {}

RomajiDictionary& RomajiDictionary::operator=(RomajiDictionary&& other) noexcept {
  // Without this test, moving an object onto itself would unmap the file and then keep the dead
  // address.
  if (this != &other) {
    if (bytes_) munmap(const_cast<char*>(bytes_), size_);
    bytes_ = std::exchange(other.bytes_, nullptr);
    size_ = std::exchange(other.size_, 0);
    lines_ = std::move(other.lines_);
    converter_ = std::move(other.converter_);
  }
  return *this;
}

RomajiDictionary::~RomajiDictionary() {
  if (bytes_) munmap(const_cast<char*>(bytes_), size_);
}

// `line` must be an offset from `lines_`. The result is a view into the mapping and lasts no
// longer than it.
std::string_view RomajiDictionary::KeyAt(uint32_t line) const {
  const std::string_view rest(bytes_ + line, size_ - line);
  return rest.substr(0, rest.find(' '));
}

std::string RomajiDictionary::Encoded(std::u16string_view reading) const {
  if (reading.empty()) return {};
  // A UTF-16 unit takes at most three bytes in EUC-JP; two kana get room for 10 bytes and use 4.
  std::string bytes(reading.size() * 3 + 4, '\0');
  UErrorCode error = U_ZERO_ERROR;
  ucnv_reset(converter_.get());
  // A character EUC-JP lacks must not turn into a substitute that some reading holds.
  ucnv_setFromUCallBack(converter_.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                        &error);
  const int32_t length =
      ucnv_fromUChars(converter_.get(), bytes.data(), static_cast<int32_t>(bytes.size()),
                      reading.data(), static_cast<int32_t>(reading.size()), &error);
  if (U_FAILURE(error)) return {};
  bytes.resize(static_cast<size_t>(length));
  return bytes;
}

std::vector<uint32_t>::const_iterator RomajiDictionary::LowerBound(std::string_view key) const {
  return std::lower_bound(lines_.begin(), lines_.end(), key,
                          [&](uint32_t line, std::string_view k) { return KeyAt(line) < k; });
}

bool RomajiDictionary::HasReadingStartingWith(std::u16string_view prefix) const {
  const std::string key = Encoded(prefix);
  // An empty key has two causes: an empty prefix, which begins any reading there is, or one that
  // EUC-JP cannot write, which begins none.
  if (key.empty()) return prefix.empty() && !lines_.empty();
  const auto found = LowerBound(key);
  // In byte order, the keys that begin with `key` stand together from the lower bound on, so
  // looking at the first is enough.
  return found != lines_.end() && KeyAt(*found).substr(0, key.size()) == key;
}

std::vector<std::u16string> RomajiDictionary::Words(std::u16string_view reading) const {
  std::vector<std::u16string> words;
  const std::string key = Encoded(reading);
  if (key.empty()) return words;
  // A reading may have several lines; they are neighbours in the index, so the walk stops at the
  // first other key.
  for (auto found = LowerBound(key); found != lines_.end() && KeyAt(*found) == key; ++found) {
    const std::string_view rest(bytes_ + *found + key.size(), size_ - *found - key.size());
    const std::string_view candidates = rest.substr(0, rest.find('\n'));
    // One unit for each byte is enough, since no EUC-JP character takes fewer bytes than it gives
    // units; one more leaves room for ICU's terminator.
    std::u16string text(candidates.size() + 1, u'\0');
    UErrorCode error = U_ZERO_ERROR;
    const int32_t length =
        ucnv_toUChars(converter_.get(), text.data(), static_cast<int32_t>(text.size()),
                      candidates.data(), static_cast<int32_t>(candidates.size()), &error);
    // A line that fails to convert is skipped, and the reading's other lines still count.
    if (U_FAILURE(error)) continue;
    text.resize(static_cast<size_t>(length));
    // " /word/word;note/" : the words stand between slashes.
    const size_t first = text.find(u'/');
    if (first == std::u16string::npos) continue;
    // For " /愛/哀;note/", `at` goes from 2 to 4 to 11, the length, giving 愛 and 哀; the closing
    // slash adds no empty word.
    for (size_t at = first + 1; at < text.size();) {
      const size_t end = std::min(text.find(u'/', at), text.size());
      std::u16string_view word = std::u16string_view(text).substr(at, end - at);
      at = end + 1;
      // Tested before the cut at ';', because a semicolon may stand inside the quoted string. A
      // form that Concatenated cannot read is dropped rather than shown as Lisp.
      if (word.substr(0, 1) == u"(") {
        const std::u16string decoded = Concatenated(word);
        if (!decoded.empty()) words.push_back(decoded);
        continue;
      }
      word = word.substr(0, word.find(u';'));
      // ICU puts a replacement character where bytes do not decode; a word holding one is left
      // out, while its neighbours on the line stay.
      if (!word.empty() && word.find(u'\uFFFD') == std::u16string_view::npos &&
          word.find(u'\u001A') == std::u16string_view::npos) {
        words.emplace_back(word);
      }
    }
  }
  return words;
}

}  // namespace quorvel
