// The CP932 codec, on the tables both ways.
#include "catalog/text/cp932.h"

#include <array>
#include <cstdint>

#include "catalog/text/chars.h"
#include "catalog/text/tables.h"

namespace quorvel {

std::u16string DecodeCp932(std::string_view bytes) {
  std::u16string out;
  DecodeCp932Into(bytes, out);
  return out;
}

void DecodeCp932Into(std::string_view bytes, std::u16string& out) {
  const Tables& t = TextTables();
  // Never more characters than bytes.
  out.resize(bytes.size());
  char16_t* p = out.data();
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  for (size_t i = 0; i < n;) {
    const unsigned char b = in[i];
    if (!t.lead[b]) {
      *p++ = t.single[b];
      ++i;
      continue;
    }
    if (i + 1 < n) {
      const char16_t c = t.pair[b << 8 | in[i + 1]];
      if (c != kNoPair) {
        *p++ = c;
        i += 2;
        continue;
      }
    }
    // A lead byte without a valid trail: only the lead byte is lost.
    *p++ = kReplacement;
    ++i;
  }
  out.resize(static_cast<size_t>(p - out.data()));
}

std::vector<size_t> InvalidCp932Bytes(std::string_view bytes) {
  // The steps of DecodeCp932Into, keeping where a replacement would stand.
  const Tables& t = TextTables();
  std::vector<size_t> invalid;
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  for (size_t i = 0; i < n;) {
    const unsigned char b = in[i];
    if (!t.lead[b]) {
      if (t.single[b] == kReplacement) invalid.push_back(i);
      ++i;
    } else if (i + 1 < n && t.pair[b << 8 | in[i + 1]] != kNoPair) {
      // A pair of the right shape with no character is one replacement for both bytes.
      if (t.pair[b << 8 | in[i + 1]] == kReplacement) invalid.push_back(i);
      i += 2;
    } else {
      invalid.push_back(i++);
    }
  }
  return invalid;
}

size_t WholeCp932Prefix(std::string_view bytes) {
  const Tables& t = TextTables();
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  size_t i = 0;
  while (i + 1 < n) {
    // The steps of InvalidCp932Bytes: a lead byte takes the byte after it only as a pair.
    i += t.lead[in[i]] && t.pair[in[i] << 8 | in[i + 1]] != kNoPair ? 2 : 1;
  }
  return i == n - 1 && n > 0 && t.lead[in[i]] ? i : n;
}

namespace {

constexpr uint16_t kNotHeld = 0xFFFF;

// The CP932 bytes of every BMP character that CP932 holds: the byte itself, or lead << 8 |
// trail; kNotHeld for the rest. Kept apart from the tables above, which every list line
// needs: only the commands that write or check a catalog ask for it.
const std::array<uint16_t, 65536>& EncodeTable() {
  static const std::array<uint16_t, 65536> table = [] {
    std::array<uint16_t, 65536> encode;
    encode.fill(kNotHeld);
    const Tables& t = TextTables();
    for (const auto& [c, bytes] : BuiltInCharFacts().encoded) {
      if (c == kReplacement) continue;
      // Only what reads back as the same character: a catalog written with it must open.
      const auto lead = static_cast<unsigned char>(bytes >> 8);
      const auto last = static_cast<unsigned char>(bytes & 0xFF);
      if (bytes <= 0xFF && !t.lead[last] && t.single[last] == c) encode[c] = bytes;
      if (bytes > 0xFF && t.lead[lead] && t.pair[bytes] == c) encode[c] = bytes;
    }
    // ICU encodes these three through its swap; Microsoft's table holds each as itself.
    for (char16_t c : kIdentityControls) encode[c] = c;
    return encode;
  }();
  return table;
}

}  // namespace

bool InCp932(char32_t ch) { return ch < 0x10000 && EncodeTable()[ch] != kNotHeld; }

std::optional<std::string> EncodeCp932(std::u16string_view text) {
  const std::array<uint16_t, 65536>& encode = EncodeTable();
  std::string out;
  out.reserve(text.size() * 2);
  for (char16_t unit : text) {
    // A surrogate is never held, so a supplementary character fails on its first unit.
    const uint16_t bytes = encode[unit];
    if (bytes == kNotHeld) return std::nullopt;
    if (bytes > 0xFF) out.push_back(static_cast<char>(bytes >> 8));
    out.push_back(static_cast<char>(bytes & 0xFF));
  }
  return out;
}

std::u16string CharsNotInCp932(std::u16string_view text) {
  std::u16string outside;
  ForEachChar(text, [&](char32_t c, size_t pos, size_t size) {
    const std::u16string_view one = text.substr(pos, size);
    if (!InCp932(c) && outside.find(one) == std::u16string::npos) outside.append(one);
  });
  return outside;
}

}  // namespace quorvel
