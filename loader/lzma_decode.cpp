// LZMA decoding loop. The whole decoder state lives in locals and the range
// decoder's operations are expanded in place; a data error leaves through
// the data_error label, so nothing is decoded, read or written after it.
#include "loader/lzma_decode.h"

#include "loader/range_decoder.h"
#include "start/memory_map.h"

namespace {

// Word offsets of the probability groups in the probability area.
constexpr uint32_t is_match = 0;        // 16 x state + posState
constexpr uint32_t is_rep = 192;        // + state
constexpr uint32_t is_rep_g0 = 204;
constexpr uint32_t is_rep_g1 = 216;
constexpr uint32_t is_rep_g2 = 228;
constexpr uint32_t is_rep0_long = 240;  // 16 x state + posState
constexpr uint32_t pos_slot = 432;      // four 6-bit trees, by lenState
constexpr uint32_t spec_pos = 688;      // reverse trees of slots 4..13
constexpr uint32_t align = 802;         // one 4-bit reverse tree
constexpr uint32_t len_coder = 818;
constexpr uint32_t rep_len_coder = 1332;
constexpr uint32_t literal = 1846;      // 0x300 words per literal context
constexpr uint32_t literal_size = 0x300;

// Within one length coder.
constexpr uint32_t len_choice = 0;
constexpr uint32_t len_choice2 = 1;
constexpr uint32_t len_low = 2;    // sixteen 3-bit trees, by posState
constexpr uint32_t len_mid = 130;  // sixteen 3-bit trees, by posState
constexpr uint32_t len_high = 258; // one 8-bit tree

// Machine words and their halves at any byte address, for match copies.
struct [[gnu::packed, gnu::may_alias]] unaligned_word {
  uintptr_t value;
};
struct [[gnu::packed, gnu::may_alias]] unaligned_32 {
  uint32_t value;
};
struct [[gnu::packed, gnu::may_alias]] unaligned_16 {
  uint16_t value;
};

template <typename unaligned>
[[gnu::always_inline]] inline void copy_unaligned(uint8_t* to, const uint8_t* from)
{
  reinterpret_cast<unaligned*>(to)->value = reinterpret_cast<const unaligned*>(from)->value;
}

// States 0..6: the last symbol was a literal (or there was none yet).
constexpr uint32_t first_match_state = 7;

}  // namespace

#define RC(operation) \
  do { \
    if (!(operation)) \
      goto data_error; \
  } while (0)

lzma_outcome lzma_decode(uint32_t* probability_area, uint32_t lc, uint32_t lp, uint32_t pb,
                         const uint8_t* input, uint32_t input_count,
                         uint8_t* output, uint32_t output_size)
{
  uint32_t* const probs = probability_area;
  {
    const uint32_t words = PROBABILITY_WORDS(lc + lp);
    for (uint32_t i = 0; i < words; ++i)
      probs[i] = rc_probability_init;
  }

  range_decoder rc;
  RC(rc_init(rc, input, input + input_count));

  {
    const uint32_t pb_mask = (1u << pb) - 1;
    const uint32_t literal_mask = ((1u << lp) - 1) << 8 | 0xFF;
    const uint32_t literal_shift = 8 - lc;
    uint32_t state = 0;
    uint32_t rep0 = 1, rep1 = 1, rep2 = 1, rep3 = 1;
    uint32_t previous = 0;
    uintptr_t pos = 0;

    while (pos < output_size) {
      const uintptr_t pos_state = pos & pb_mask;
      uint32_t bit;
      RC(rc_decode_bit(rc, probs[is_match + (state << 4) + pos_state], bit));

      if (bit == 0) {
        // ((pos & lp_mask) << lc) + (previous >> (8 - lc)) in one shift.
        uint32_t* const table = probs + literal +
            literal_size * ((((pos << 8) | previous) & literal_mask) >> literal_shift);
        uintptr_t symbol = 1;
        if (state < first_match_state) {
#pragma GCC unroll 8
          for (int i = 0; i < 8; ++i)
            RC(rc_decode_bit_into(rc, table[symbol], symbol));
          state = state < 4 ? 0 : state - 3;
        } else {
          // rep0 <= pos holds here: every back-distance has passed the copy
          // test at a position no larger than this one.
          uintptr_t match_byte = output[pos - rep0];
          uint32_t* const matched = table + 0x100;
#pragma GCC unroll 8
          for (int i = 0; i < 8; ++i) {
            match_byte <<= 1;
            const uintptr_t match_bit = match_byte & 0x100;
            bool differs;
            RC(rc_decode_bit_then(
                rc, matched[match_bit + symbol],
                [&] {
                  symbol += symbol;
                  differs = match_bit != 0;
                },
                [&] {
                  symbol += symbol + 1;
                  differs = match_bit == 0;
                }));
            if (differs)
              break;
          }
          while (symbol < 0x100)
            RC(rc_decode_bit_into(rc, table[symbol], symbol));
          state = state < 10 ? state - 3 : state - 6;
        }
        previous = static_cast<uint32_t>(symbol) - 0x100;
        output[pos++] = static_cast<uint8_t>(previous);
        continue;
      }

      uint32_t* coder;
      RC(rc_decode_bit(rc, probs[is_rep + state], bit));
      if (bit == 0) {
        rep3 = rep2;
        rep2 = rep1;
        rep1 = rep0;
        coder = probs + len_coder;
      } else {
        RC(rc_decode_bit(rc, probs[is_rep_g0 + state], bit));
        if (bit == 0) {
          RC(rc_decode_bit(rc, probs[is_rep0_long + (state << 4) + pos_state], bit));
          if (bit == 0) {
            if (pos == 0)
              goto data_error;
            state = state < first_match_state ? 9 : 11;
            previous = output[pos - rep0];
            output[pos++] = static_cast<uint8_t>(previous);
            continue;
          }
        } else {
          uint32_t distance;
          RC(rc_decode_bit(rc, probs[is_rep_g1 + state], bit));
          if (bit == 0) {
            distance = rep1;
          } else {
            RC(rc_decode_bit(rc, probs[is_rep_g2 + state], bit));
            if (bit == 0) {
              distance = rep2;
            } else {
              distance = rep3;
              rep3 = rep2;
            }
            rep2 = rep1;
          }
          rep1 = rep0;
          rep0 = distance;
        }
        state = state < first_match_state ? 8 : 11;
        coder = probs + rep_len_coder;
      }

      // Length value L, 0..271; the match is L + 2 bytes long.
      uint32_t length;
      RC(rc_decode_bit(rc, coder[len_choice], bit));
      if (bit == 0) {
        RC(rc_decode_bit_tree<3>(rc, coder + len_low + (pos_state << 3), length));
      } else {
        RC(rc_decode_bit(rc, coder[len_choice2], bit));
        if (bit == 0) {
          RC(rc_decode_bit_tree<3>(rc, coder + len_mid + (pos_state << 3), length));
          length += 8;
        } else {
          RC(rc_decode_bit_tree<8>(rc, coder + len_high, length));
          length += 16;
        }
      }

      if (coder == probs + len_coder) {
        const uint32_t len_state = length < 4 ? length : 3;
        uint32_t slot;
        RC(rc_decode_bit_tree<6>(rc, probs + pos_slot + (len_state << 6), slot));
        uint32_t distance = slot;
        if (slot >= 4) {
          const uint32_t count = (slot >> 1) - 1;
          const uint32_t top = 2 | (slot & 1);
          uint32_t low;
          if (slot < 14) {
            distance = top << count;
            // Word 0 of each tree is the last word of the one before it.
            RC(rc_decode_reverse_bit_tree(rc, probs + spec_pos - 1 + distance - slot, count, low));
            distance += low;
          } else {
            RC(rc_decode_direct_bits(rc, count - 4, low));
            distance = ((top << (count - 4)) + low) << 4;
            RC(rc_decode_reverse_bit_tree(rc, probs + align, 4, low));
            distance += low;
          }
        }
        rep0 = distance + 1;
        if (rep0 == 0)
          break;  // end marker
        state = state < first_match_state ? first_match_state : 10;
      }

      if (rep0 > pos)
        goto data_error;
      {
        uintptr_t count = length + 2;
        const uintptr_t room = output_size - pos;
        if (count > room)
          count = room;
        uint8_t* to = output + pos;
        const uint8_t* from = to - rep0;
        pos += count;
        // Whole words when a word read lies wholly below the bytes being
        // written, the rest in halves; byte by byte when the copy overlaps
        // its own output that closely.
        if (rep0 >= sizeof(unaligned_word)) {
          while (count >= sizeof(unaligned_word)) {
            copy_unaligned<unaligned_word>(to, from);
            to += sizeof(unaligned_word);
            from += sizeof(unaligned_word);
            count -= sizeof(unaligned_word);
          }
          if (sizeof(unaligned_word) > 4 && (count & 4)) {
            copy_unaligned<unaligned_32>(to, from);
            to += 4;
            from += 4;
          }
          if (count & 2) {
            copy_unaligned<unaligned_16>(to, from);
            to += 2;
            from += 2;
          }
          if (count & 1)
            *to++ = *from;
        } else {
          do
            *to++ = *from++;
          while (--count != 0);
        }
        previous = to[-1];
      }
    }
  }

  if (rc_finish(rc))
    return lzma_success;
data_error:
  return lzma_data_error;
}
