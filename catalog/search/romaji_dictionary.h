// The dictionary of the romaji search: an SKK dictionary file (EUC-JP), its entries without
// okurigana, looked up by their exact kana reading. The file is mapped, not parsed: its lines
// are indexed in one pass, and only the entries looked up are decoded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct UConverter;

namespace quorvel {

// Where Debian's skkdic puts its large dictionary.
inline constexpr std::string_view kSkkDictionaryPath = "/usr/share/skk/SKK-JISYO.L";

// The dictionary file to use: `named` (the value of QUORVEL_ROMAJI_DICTIONARY, null where it is
// not set) when it is not empty, else skkdic's.
std::string RomajiDictionaryPath(const char* named);

class RomajiDictionary {
 public:
  // The dictionary in the file at `path`; nullopt, with the one line that tells the person
  // why and what the search does without it in `problem`, when it cannot be read.
  static std::optional<RomajiDictionary> Open(const std::string& path, std::string& problem);

  RomajiDictionary(RomajiDictionary&& other) noexcept;
  RomajiDictionary& operator=(RomajiDictionary&& other) noexcept;
  RomajiDictionary(const RomajiDictionary&) = delete;
  RomajiDictionary& operator=(const RomajiDictionary&) = delete;
  ~RomajiDictionary();

  // The words of the reading (hiragana), in the dictionary's order, annotations taken off.
  // Not for two threads at once: one converter decodes.
  std::vector<std::u16string> Words(std::u16string_view reading) const;

  // Whether some reading of the dictionary begins with `prefix` (hiragana).
  bool HasReadingStartingWith(std::u16string_view prefix) const;

  // The readings it holds.
  size_t size() const { return lines_.size(); }

 private:
  RomajiDictionary() = default;
  std::string_view KeyAt(uint32_t line) const;
  // The EUC-JP bytes of a reading; empty when it has a character EUC-JP lacks.
  std::string Encoded(std::u16string_view reading) const;
  // The first line whose key is not below `key`.
  std::vector<uint32_t>::const_iterator LowerBound(std::string_view key) const;

  struct ConverterCloser {
    void operator()(UConverter* converter) const;
  };
  const char* bytes_ = nullptr;  // the mapped file
  size_t size_ = 0;
  std::vector<uint32_t> lines_;  // where each entry's line starts, in its key's byte order
  std::unique_ptr<UConverter, ConverterCloser> converter_;
};

}  // namespace quorvel
