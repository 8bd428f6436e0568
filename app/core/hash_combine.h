#pragma once

#include <cstddef>

namespace pellora {

// Mixes `hash` into `seed`; the order of the calls matters, as it must for field-by-field hashes.
inline void hashCombine(std::size_t& seed, std::size_t hash) {
  seed ^= hash + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

}  // namespace pellora
