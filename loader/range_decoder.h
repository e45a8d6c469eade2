// Range decoder: the bit layer of the LZMA decoder.
//
// Every operation is always inline: lzma_decode keeps one range_decoder in
// locals and expands the operations in place, so no routine is called per
// bit. An operation that needs a data byte when none is left returns false
// and delivers no result; the caller then ends the decoding with a data
// error. Results come back through reference arguments.
//
// Probabilities are 32-bit words holding an 11-bit probability of a 0 bit.
// Starting from rc_probability_init they stay within 31..2017, so the bound
// (range >> 11) * p never overflows.
#pragma once

#include <stdint.h>

#define RC_INLINE [[gnu::always_inline]] static inline
// For the outcome continuations: each must be expanded where it is used.
#define RC_CONTINUATION [&]() __attribute__((always_inline))

inline constexpr uint32_t rc_top = 1u << 24;              // normalisation threshold
inline constexpr uint32_t rc_probability_bits = 11;
inline constexpr uint32_t rc_probability_one = 1u << rc_probability_bits;
inline constexpr uint32_t rc_probability_init = rc_probability_one / 2;
inline constexpr uint32_t rc_move_bits = 5;
// The largest value a probability word reaches.
inline constexpr uint32_t rc_probability_max = rc_probability_one - (1u << rc_move_bits) + 1;

// Invariant between operations: cursor <= end, and range >= rc_top right
// after rc_init and after every normalisation. No bit brings range below
// 31 << 13, so one byte per normalisation restores the threshold.
struct range_decoder {
  uint32_t range;
  uint32_t code;
  const uint8_t* cursor;  // next unread data byte
  const uint8_t* end;     // one past the last data byte
};

// Reads the five start bytes; the first is shifted out of code by the four
// after it and never examined.
RC_INLINE bool rc_init(range_decoder& rc, const uint8_t* first, const uint8_t* end)
{
  rc.cursor = first;
  rc.end = end;
  rc.code = 0;
  for (int i = 0; i < 5; ++i) {
    if (rc.cursor == rc.end)
      return false;
    rc.code = (rc.code << 8) | *rc.cursor++;
  }
  rc.range = 0xFFFFFFFFu;
  return true;
}

// range < rc_top. MIPS compares only with 16-bit immediates: a test of the
// top byte there spares loading the constant before every bit.
RC_INLINE bool rc_below_top(uint32_t range)
{
#if defined(__mips__)
  return (range >> 24) == 0;
#else
  return range < rc_top;
#endif
}

RC_INLINE bool rc_normalize(range_decoder& rc)
{
  if (rc_below_top(rc.range)) {
    if (rc.cursor == rc.end) [[unlikely]]
      return false;
    rc.range <<= 8;
    rc.code = (rc.code << 8) | *rc.cursor++;
  }
  return true;
}

// Decodes one bit with the probability word prob, adapts the word and runs
// on_zero or on_one: the caller's code for each outcome sits on that
// outcome's own path, so no bit value needs to be formed and tested again.
template <typename Zero, typename One>
RC_INLINE bool rc_decode_bit_then(range_decoder& rc, uint32_t& prob, Zero&& on_zero, One&& on_one)
{
  if (!rc_normalize(rc))
    return false;
  const uint32_t p = prob;
  const uint32_t range = rc.range;
  // The bound goes straight into range, the value of the 0 outcome, so
  // that path needs no move.
  rc.range = (range >> rc_probability_bits) * p;
  if (rc.code < rc.range) {
    // p + ((0x800 - p) >> 5), exactly: with p <= 2017 the difference below
    // is at most 0, and its arithmetic shift rounds toward minus infinity.
    prob = p - static_cast<uint32_t>(static_cast<int32_t>(p - rc_probability_max) >> rc_move_bits);
    on_zero();
  } else {
    rc.code -= rc.range;
    rc.range = range - rc.range;
    prob -= p >> rc_move_bits;
    on_one();
  }
  return true;
}

// Whether the bit on probability word p is 1, without adapting p: for a
// decision whose word is never read again. range and code move on as for
// rc_decode_bit; the caller has normalised (or the next bit finds the byte
// missing).
RC_INLINE bool rc_bit_is_one_unadapted(range_decoder& rc, uint32_t p)
{
  const uint32_t bound = (rc.range >> rc_probability_bits) * p;
  if (rc.code < bound)
    return false;
  rc.code -= bound;
  rc.range -= bound;
  return true;
}

// Decodes one bit with the probability word prob and adapts the word.
RC_INLINE bool rc_decode_bit(range_decoder& rc, uint32_t& prob, uint32_t& bit)
{
  return rc_decode_bit_then(rc, prob, RC_CONTINUATION { bit = 0; }, RC_CONTINUATION { bit = 1; });
}

// Bit trees: word 0 (never used) is tree[0], and a walk keeps its node index
// m as the byte offset 4m, which spares the scaling before every load.
RC_INLINE uint32_t& rc_tree_word(uint32_t* tree, uintptr_t offset)
{
  return *reinterpret_cast<uint32_t*>(reinterpret_cast<uintptr_t>(tree) + offset);
}

// One bit on the tree word at byte offset m, which moves on to the next
// node: m := 2m, or 2m + 4 for a 1.
RC_INLINE bool rc_decode_tree_bit(range_decoder& rc, uint32_t* tree, uintptr_t& m)
{
  return rc_decode_bit_then(rc, rc_tree_word(tree, m), RC_CONTINUATION { m += m; }, RC_CONTINUATION { m += m + 4; });
}

// n-bit tree; the first bit decoded is the most significant of the symbol.
template <uint32_t n>
RC_INLINE bool rc_decode_bit_tree(range_decoder& rc, uint32_t* tree, uint32_t& symbol)
{
  uintptr_t m = 4;
#pragma GCC unroll 8
  for (uint32_t i = 0; i < n; ++i)
    if (!rc_decode_tree_bit(rc, tree, m))
      return false;
  symbol = static_cast<uint32_t>(m >> 2) - (1u << n);
  return true;
}

// As rc_decode_bit_tree, but the first bit decoded is the least significant,
// n is a run-time value (1..5 for the low distance bits of slots 4..13, 4 for
// the alignment bits), and the symbol lands in bits 0..n-1 of value, which
// the caller has left 0: the distance that it completes.
RC_INLINE bool rc_decode_reverse_bit_tree(range_decoder& rc, uint32_t* tree, uint32_t n,
                                          uint32_t& value)
{
  uintptr_t m = 4;
  uint32_t mask = 1;
  do {
    if (!rc_decode_bit_then(rc, rc_tree_word(tree, m), RC_CONTINUATION { m += m; }, RC_CONTINUATION {
          m += m + 4;
          value += mask;
        }))
      return false;
    mask += mask;
  } while (--n != 0);
  return true;
}

// A direct bit is 1 when code >= range. LzmaDec takes the sign of
// code - range instead; the two rules differ only once damaged data has
// driven code to range + 2^31 or above. Tests that compare the two decoders
// build this one a second time with the other rule defined here.
#ifndef RC_DIRECT_BIT_IS_ONE
#define RC_DIRECT_BIT_IS_ONE(code, range) ((code) >= (range))
#endif

// n bits of probability one half, most significant first.
RC_INLINE bool rc_decode_direct_bits(range_decoder& rc, uint32_t n, uint32_t& value)
{
  uint32_t v = 0;
  do {
    if (!rc_normalize(rc))
      return false;
    rc.range >>= 1;
    const uint32_t rest = rc.code - rc.range;
    const uint32_t bit = RC_DIRECT_BIT_IS_ONE(rc.code, rc.range);
    rc.code = bit ? rest : rc.code;
    v += v + bit;
  } while (--n != 0);
  value = v;
  return true;
}

// After the last symbol: the data must end as an encoder's final flush
// leaves it. One more normalisation (a byte missing for it is a data error),
// then code must be 0; any other value means the data goes on or is damaged.
RC_INLINE bool rc_finish(range_decoder& rc)
{
  return rc_normalize(rc) && rc.code == 0;
}
