// The UTF-8 check of a piece of text walked with vector instructions: sixteen bytes at a time
// with SSE2, which every x86-64 processor has, thirty-two with AVX2 and sixty-four with AVX-512
// where the processor has them. Each gives exactly the facts that CheckUtf8PieceBytewise gives.
#pragma once

#include <cstddef>

#include "catalog/text/utf8.h"
#include "catalog/text/vectors.h"

namespace quorvel {

#if defined(__x86_64__)
// CheckUtf8Piece's facts from blocks of 16 bytes.
Utf8Piece CheckUtf8Piece16(const unsigned char* p, size_t n, size_t size);

// The same from blocks of 32; only where HasAvx2().
Utf8Piece CheckUtf8Piece32(const unsigned char* p, size_t n, size_t size);

// The same from blocks of 64; only where HasAvx512().
Utf8Piece CheckUtf8Piece64(const unsigned char* p, size_t n, size_t size);

#endif

}  // namespace quorvel
