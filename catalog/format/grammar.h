// The grammar of the catalog file, written once for the reader, the parallel scan and the check:
// the item limit, the bytes that end an item, the step of the item reader on each byte, the
// marks a file may begin or end with, and every failure text of the format.
//
// Items are separated by a comma or a line end (LF, CRLF or a lone CR); spaces before an item
// are skipped; a quoted item runs to the next double quote, line ends included, and any text
// after its closing quote up to the separator is kept as part of the value; an unquoted item
// runs to the next comma or line end and keeps its trailing spaces. A line that holds nothing
// but spaces, where a record or an item after a line end is expected, is skipped. Four items
// make a record, wherever the lines fall.
//
// In CP932 the comma, the double quote, the space and the line-end bytes never occur as the
// second byte of a double-byte character, and in UTF-8 those bytes stand only for themselves,
// so the items are found on the raw bytes and decoded after.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quorvel {

inline constexpr int kItemsPerRecord = 4;

// The longest item held in memory, in bytes; a longer one fails the reading, so that a file
// with no separator in gigabytes is never taken into memory whole. Tests open a catalog with a
// smaller one (OpenCatalogFile).
inline constexpr size_t kMaxItemBytes = size_t{16} << 20;

// Old Windows tools end a text file with this byte; as the very last byte it is no part of the
// catalog.
inline constexpr char kEndOfFileMark = '\x1A';

// A CP932 file can never begin with these bytes (0xEF 0xBB is no valid pair), so a file that
// does was saved as UTF-8 with a byte order mark.
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The bytes that end an unquoted item: the comma and the line-end bytes.
inline constexpr auto kEndsItem = [] {
  std::array<bool, 256> ends{};
  ends[','] = ends['\r'] = ends['\n'] = true;
  return ends;
}();

// Where the item reader stands before a byte.
enum ReaderState : uint8_t {
  kAfterLine,   // at the start or after a line end: spaces and line ends are skipped
  kAfterComma,  // after a comma: spaces are skipped
  kInItem,      // in an unquoted item, or after an item's closing quote
  kInQuote,     // between an item's quotes
};
inline constexpr int kStates = 4;
inline constexpr uint8_t kItemEnds = 4;  // in a step: the byte ends an item

// The step of the reader on each byte in each state: the next state (the low two bits), and
// kItemEnds where an item ended. Anything but a skipped byte (one whose step leaves the state
// as it was) in kAfterLine or kAfterComma begins an item.
inline constexpr auto kSteps = [] {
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
      steps[s][b] = static_cast<uint8_t>(next);
    }
  }
  return steps;
}();

// The failure texts of the format, in Japanese: the cause part of a CatalogError.
std::string OpenFailure(int err);  // the file cannot be opened or looked at
std::string NotARegularFile();
std::string ReadFailure(int err);
std::string ShortenedWhileRead();
std::string UnclosedQuote();
std::string ItemTooLong(size_t max_item_bytes);
std::string EndsInRecord(int items);  // the file ends after `items` items of a record

}  // namespace quorvel
