// The layout of a fuzz input, shared by the fuzz target and the seed writer.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <algorithm>

inline constexpr size_t fuzz_header_size = 5;  // properties, salt (2), output size (2)

struct fuzz_parameters {
  uint32_t lc, lp, pb, output_size;
};

inline uint32_t fuzz_input_hash(const uint8_t* data, size_t size)
{
  uint32_t hash = 2166136261u;
  for (size_t i = 1; i < size; ++i)
    hash = (hash ^ data[i]) * 16777619u;
  return hash;
}

// Whether an input with this hash keeps lc + lp = k: one input in 2^k.
inline bool fuzz_keeps_contexts(uint32_t hash, uint32_t k)
{
  return (hash & ((1u << k) - 1)) == 0;
}

inline fuzz_parameters fuzz_parameters_of(const uint8_t* data, size_t size)
{
  const uint32_t properties = data[0] % 225;
  fuzz_parameters p{properties % 9, properties / 9 % 5, properties / 45,
                    data[3] | uint32_t{data[4]} << 8};
  if (!fuzz_keeps_contexts(fuzz_input_hash(data, size), p.lc + p.lp))
    p.lc = p.lp = 0;
  return p;
}
