// CP932 written as UTF-8. The glyph tables are built on first use from DecodeCp932 itself, one
// byte and one pair at a time, so that every byte the decoder replaces is replaced here too and
// every character takes the columns CharWidth gives it.
#include "catalog/text/cp932_utf8.h"

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "catalog/text/chars.h"
#include "catalog/text/cp932.h"
#include "catalog/text/utf8.h"
#include "catalog/text/width.h"

namespace quorvel {
namespace {

// A character's UTF-8, and in `info` its size in bytes (bits 0 and 1) and its columns (the
// bits above); info 0 where two bytes make no pair. Four bytes, copied whole.
struct Cp932Glyph {
  char bytes[3] = {};
  uint8_t info = 0;
};

struct Cp932Glyphs {
  // The glyphs of the single bytes, then those of the pairs: a row of 256 trail bytes for each
  // byte that can lead one; row 0, all no pair, stands for every other byte. Twice: as the
  // characters are, and with a space for each control character.
  std::array<Cp932Glyph, 256> single[2]{};
  std::array<uint8_t, 256> row{};
  std::vector<Cp932Glyph> pairs[2];
  // The space byte is U+0020 wherever it stands, ending no pair, and nothing else is: then the
  // spaces at the ends of a text are its space bytes there.
  bool space_alone = true;

  Cp932Glyphs() {
    std::u16string decoded;
    std::array<bool, 256> replaced{};
    for (int b = 0; b < 256; ++b) {
      const char byte = static_cast<char>(b);
      DecodeCp932Into(std::string_view(&byte, 1), decoded);
      replaced[b] = decoded[0] == u'\uFFFD';
      single[0][b] = GlyphOf(decoded[0], false);
      single[1][b] = GlyphOf(decoded[0], true);
    }
    for (std::vector<Cp932Glyph>& rows : pairs) rows.resize(256);
    for (int b = 0; b < 256; ++b) {
      // Only a byte that stands for no character alone can lead a pair.
      if (!replaced[b]) continue;
      const size_t at = pairs[0].size();
      pairs[0].resize(at + 256);
      pairs[1].resize(at + 256);
      bool any = false;
      for (int t = 0; t < 256; ++t) {
        const char two[2] = {static_cast<char>(b), static_cast<char>(t)};
        DecodeCp932Into(std::string_view(two, 2), decoded);
        if (decoded.size() != 1) continue;
        pairs[0][at + t] = GlyphOf(decoded[0], false);
        pairs[1][at + t] = GlyphOf(decoded[0], true);
        any = true;
      }
      if (any) {
        row[b] = static_cast<uint8_t>(at / 256);
      } else {
        pairs[0].resize(at);
        pairs[1].resize(at);
      }
    }
    for (int b = 0; b < 256; ++b) space_alone = space_alone && IsSpace(single[0][b]) == (b == ' ');
    for (const Cp932Glyph& pair : pairs[0]) space_alone = space_alone && !IsSpace(pair);
    for (size_t at = 0; at < pairs[0].size(); at += 256) {
      space_alone = space_alone && pairs[0][at + ' '].info == 0;
    }
  }

  // Only U+0020 is written as a lone space byte.
  static bool IsSpace(const Cp932Glyph& glyph) {
    return (glyph.info & 3) == 1 && glyph.bytes[0] == ' ';
  }

  // The columns are the character's even where a space is written in its place.
  static Cp932Glyph GlyphOf(char16_t c, bool control_as_space) {
    const char16_t shown = control_as_space && IsControl(c) ? u' ' : c;
    const std::string utf8 = ToUtf8(std::u16string_view(&shown, 1));
    Cp932Glyph glyph;
    std::memcpy(glyph.bytes, utf8.data(), utf8.size());
    glyph.info = static_cast<uint8_t>(utf8.size() | CharWidth(c) << 2);
    return glyph;
  }

  struct Set {
    const Cp932Glyph* single;
    const Cp932Glyph* pairs;
    const uint8_t* row;

    // The glyph of the character at in[i], and its size in bytes.
    const Cp932Glyph& At(const unsigned char* in, size_t i, size_t n, size_t& size) const {
      const unsigned char b = in[i];
      if (row[b] && i + 1 < n) {
        const Cp932Glyph& pair = pairs[static_cast<size_t>(row[b]) << 8 | in[i + 1]];
        if (pair.info) {
          size = 2;
          return pair;
        }
      }
      size = 1;
      return single[b];
    }
  };
  Set Of(Controls controls) const {
    const int set = controls == Controls::kSpaces ? 1 : 0;
    return {single[set].data(), pairs[set].data(), row.data()};
  }
};

const Cp932Glyphs& Glyphs() {
  static const Cp932Glyphs glyphs;
  return glyphs;
}

int Width(const Cp932Glyph& glyph) { return glyph.info >> 2; }
size_t Size(const Cp932Glyph& glyph) { return glyph.info & 3; }

// Calls each(glyph, at, size) on the characters of the text in turn, until it returns false.
template <typename Each>
void ForEachGlyph(const Cp932Glyphs::Set& set, std::string_view cp932, Each&& each) {
  const auto* in = reinterpret_cast<const unsigned char*>(cp932.data());
  const size_t n = cp932.size();
  for (size_t i = 0, size = 0; i < n; i += size) {
    const Cp932Glyph& glyph = set.At(in, i, n, size);
    if (!each(glyph, i, size)) break;
  }
}

}  // namespace

void Cp932Fitter::Add(std::string_view cp932) {
  if (full_) return;
  ForEachGlyph(Glyphs().Of(controls_), cp932, [this](const Cp932Glyph& glyph, size_t, size_t) {
    const int w = Width(glyph);
    if (used_ + w > width_) {
      full_ = true;
      return false;
    }
    used_ += w;
    std::memcpy(out_, &glyph, sizeof glyph);
    out_ += Size(glyph);
    return true;
  });
}

std::string_view MidCp932(std::string_view cp932, int start, int count) {
  if (start < 1 || count <= 0) return {};
  size_t from = cp932.size(), to = cp932.size();
  int index = 0;
  ForEachGlyph(Glyphs().Of(Controls::kKept), cp932, [&](const Cp932Glyph&, size_t at, size_t) {
    ++index;
    if (index == start) from = at;
    if (index < start + count) return true;
    to = at;
    return false;
  });
  if (from >= to) return {};
  return cp932.substr(from, to - from);
}

std::string_view TrimSpacesCp932(std::string_view cp932) {
  const Cp932Glyphs& glyphs = Glyphs();
  if (glyphs.space_alone) {
    const size_t first = cp932.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return cp932.substr(first, cp932.find_last_not_of(' ') - first + 1);
  }
  size_t first = cp932.size(), end = 0;
  ForEachGlyph(glyphs.Of(Controls::kKept), cp932,
               [&](const Cp932Glyph& glyph, size_t at, size_t size) {
                 if (!Cp932Glyphs::IsSpace(glyph)) {
                   if (first == cp932.size()) first = at;
                   end = at + size;
                 }
                 return true;
               });
  if (first == cp932.size()) return {};
  return cp932.substr(first, end - first);
}

}  // namespace quorvel
