// Telling a UTF-8 catalog without a byte order mark from a CP932 one, as many Linux editors and
// spreadsheet exports save it.
#pragma once

#include <cstddef>
#include <string_view>

namespace quorvel {

// Whether the open file `fd` is UTF-8: every byte of it, up to its size now, is part of a
// well-formed UTF-8 sequence (no overlong form, surrogate or cut end), and at least one byte
// is not ASCII. Japanese CP932 text is practically never valid UTF-8, and an ASCII file reads
// the same either way. False also when the file cannot be read; the reading then tells why.
// The file's position is left where it was.
bool IsUtf8File(int fd);

}  // namespace quorvel
