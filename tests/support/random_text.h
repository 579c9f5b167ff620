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

}  // namespace quorvel::test
