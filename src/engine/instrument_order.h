// Reordering the song's instruments from the instrument list: the records move and every pattern
// cell and playing channel follows, so the song sounds the same afterwards.
#pragma once

#include <vector>

namespace quorvel {

struct FmEngine;

// The permutation of moving item `from` to position `to` among `count` items: result[old] = new.
// Items between the two shift by one place towards `from`.
std::vector<int> movePermutation(int count, int from, int to);

// Moves instrument `from` to position `to`, rewriting every cell's instrument number and each
// channel's instrument through the same permutation. Takes the engine lock. Returns false (and
// changes nothing) when either index is outside the song's instruments or they are equal.
bool moveInstrument(FmEngine& engine, int from, int to);

} // namespace quorvel
