// Random texts for the tests that compare two ways of doing the same work on many inputs.
#pragma once

#include <random>
#include <string>
#include <vector>

namespace quorvel::test {

// Up to `max_pieces` of the pieces, chosen at random and joined.
std::string RandomPieces(std::mt19937& rng, const std::vector<std::string>& pieces, int max_pieces);

// Pieces of CP932 text that meet at every kind of edge: pairs, lone lead bytes, bytes that are
// no character, controls and spaces.
const std::vector<std::string>& Cp932EdgePieces();

// Pieces of UTF-8 text that meet at every kind of edge: characters of one to four bytes, of one
// and two columns, beyond CP932 and the BMP, sequences that are no UTF-8 (cut, overlong, a
// surrogate, beyond U+10FFFF, a continuation byte alone), controls and spaces.
const std::vector<std::string>& Utf8EdgePieces();

}  // namespace quorvel::test
