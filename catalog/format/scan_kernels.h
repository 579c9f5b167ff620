// The byte kernels of the catalog's readings: the loops over raw bytes that find the items and
// count the lines, with an SSE2 path where the machine has it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quorvel {

// The first comma, CR or LF in [p, end), or end.
const char* FindSeparator(const char* p, const char* end);

// The line ends that begin in p[0, n): every CR, and every LF that does not follow a CR.
// `after_cr`: the byte before p is a CR.
uint64_t CountLineEnds(const char* p, size_t n, bool after_cr);

}  // namespace quorvel
