// How a catalog was read.
#include "catalog/format/encoding_report.h"

#include <algorithm>
#include <cstdio>

namespace quorvel {
namespace {

// At most so many bytes that are not UTF-8, among at least a hundred times as many characters
// of UTF-8 beyond katakana pairs: a UTF-8 file with a stray byte, not a CP932 file.
constexpr uint64_t kFewBadBytes = 16;
constexpr uint64_t kCharsPerBadByte = 100;

}  // namespace

EncodingReport DescribeEncoding(const CatalogFile& file) {
  EncodingReport report;
  report.utf8 = file.utf8;
  report.byte_order_mark = file.begin > 0;
  uint64_t beyond = 0, pairs = 0;
  int64_t line = 1;
  uint64_t line_start = file.begin;
  bool after_cr = false;
  constexpr size_t kPiece = 1 << 16;
  std::string piece;
  size_t carry = 0;  // bytes of a sequence cut by the last piece, moved to the front
  for (uint64_t offset = file.begin; offset < file.end;) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(kPiece, file.end - offset));
    std::string kept = piece.substr(piece.size() - carry);
    ReadCatalogBytes(file, piece, 0, offset, n);
    piece.insert(0, kept);
    const uint64_t base = offset - carry;
    offset += n;
    const bool last = offset >= file.end;
    const auto* p = reinterpret_cast<const unsigned char*>(piece.data());
    size_t i = 0;
    while (i < piece.size()) {
      const unsigned char b = p[i];
      if (b < 0x80) {
        // CR, LF and CR LF each end a line.
        if (b == '\r' || b == '\n') {
          if (b == '\r' || !after_cr) ++line;
          line_start = base + i + 1;
        }
        after_cr = b == '\r';
        ++i;
        continue;
      }
      after_cr = false;
      const size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 ? 2 : 1;
      if (!last && i + length > piece.size()) break;  // completed by the next piece
      size_t good = length > 1 ? 1 : 0;
      while (good > 0 && good < length && i + good < piece.size() && (p[i + good] & 0xC0) == 0x80) {
        ++good;
      }
      // The second byte's range: no overlong form, no surrogate, nothing past U+10FFFF.
      const bool second_ok =
          length < 3 ||
          !((b == 0xE0 && p[i + 1] < 0xA0) || (b == 0xED && p[i + 1] > 0x9F) ||
            (b == 0xF0 && p[i + 1] < 0x90) || (b == 0xF4 && p[i + 1] > 0x8F) || b > 0xF4);
      if (length > 1 && good == length && second_ok) {
        const bool pair = length == 2 && b <= 0xDF && p[i + 1] >= 0xA1 && p[i + 1] <= 0xBF;
        ++(pair ? pairs : beyond);
        i += length;
      } else {
        if (report.bad_utf8++ == 0) {
          report.first_bad_line = line;
          report.first_bad_column = base + i - line_start + 1;
          report.first_bad_byte = b;
        }
        i += std::max<size_t>(good, 1);
      }
    }
    carry = piece.size() - i;
  }
  report.ascii_only = report.bad_utf8 == 0 && beyond == 0 && pairs == 0;
  report.katakana_pairs_only = report.bad_utf8 == 0 && beyond == 0 && pairs > 0;
  report.nearly_utf8 = !file.utf8 && report.bad_utf8 > 0 && report.bad_utf8 <= kFewBadBytes &&
                       beyond >= kCharsPerBadByte * report.bad_utf8;
  return report;
}

std::string EncodingText(const EncodingReport& report) {
  if (report.utf8) {
    return report.byte_order_mark
               ? "UTF-8 として読みました（先頭にバイト順マークがあります）"
               : "UTF-8 として読みました（バイト順マークはありませんが、全体が正しい UTF-8 です）";
  }
  std::string text = "シフトJIS として読みました";
  if (report.ascii_only) return text + "（ASCII だけなので、UTF-8 として読んでも同じです）";
  if (report.katakana_pairs_only) {
    return text +
           "（UTF-8 としても読めますが、シフトJIS で半角カタカナになるバイトの組しかありません）";
  }
  if (report.nearly_utf8) {
    char byte[8];
    std::snprintf(byte, sizeof byte, "0x%02X", report.first_bad_byte);
    text += "。ほとんど UTF-8 ですが、UTF-8 として読めないバイトが " +
            std::to_string(report.bad_utf8) + " 個あるためです（最初は " +
            std::to_string(report.first_bad_line) + " 行目の " +
            std::to_string(report.first_bad_column) + " バイト目の " + byte +
            "）。そこを直すと UTF-8 として読みます";
  }
  return text;
}

}  // namespace quorvel
