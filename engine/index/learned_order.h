// Byte weights learned from the stored order of another writer's character keys.
//
// Some writers order their character keys by a collation of their own (accented letters beside their base
// letter, case ignored). A seek must find what such a file holds, so a tag can learn a weight per byte from the
// order of the keys it finds: each two neighbours that differ say which of their first differing bytes comes
// first, and a topological order of the bytes (smallest byte first among the free ones) gives the weights.
// Such writers compare keys padded with blanks to the key length, so under learned weights a key that is a
// prefix of another meets the other's remaining bytes with blanks ("Jean-Piere" may sort before "Jean").
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace velmora {

// Whether keys (in stored order) are in order under weights (nullptr: byte order); descending: from high to low.
bool KeysInOrder(const std::vector<std::string>& keys, const uint8_t* weights, bool descending);
// Learns weights under which keys are in order; false when no weight table gives that order (a cycle).
bool LearnKeyOrder(const std::vector<std::string>& keys, bool descending, std::array<uint8_t, 256>& weights);
// As LearnKeyOrder, for a writer that also ignores case: the weights are learned on the keys with their letters
// (ASCII and Latin-1) in upper case, and a lower-case letter weighs as its upper-case one.
bool LearnCaseBlindOrder(const std::vector<std::string>& keys, bool descending, std::array<uint8_t, 256>& weights);

}  // namespace velmora
