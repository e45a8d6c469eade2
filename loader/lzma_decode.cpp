// LZMA decoding loop. The whole decoder state lives in locals and the range
// decoder's operations are expanded in place; a data error leaves through
// the data_error label, so nothing is decoded, read or written after it.
//
// Code size is spent where the board's profile shows the instructions: the
// position slot tree is unrolled, literals take two bits per step, the three
// length trees share one walk and both reverse trees (SpecPos, Align) one
// expansion of rc_decode_reverse_bit_tree.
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

// Machine words at any byte address, for match copies.
struct [[gnu::packed, gnu::may_alias]] unaligned_word {
  uintptr_t value;
};

// One bit of a literal's plain part: symbol is the node index as 4m.
#define TREE_BIT(tree, m) \
  RC(rc_decode_bit_then(rc, rc_tree_word(tree, m), [&] { m += m; }, [&] { m += m + 4; }))

// One bit of a matched literal on the word of its match bit; leaves through
// `on_differ` at the first bit that differs from the match byte.
#define MATCHED_BIT(on_differ) \
  do { \
    match_byte += match_byte; \
    const uintptr_t match_bit = match_byte & 0x400; \
    bool differs; \
    RC(rc_decode_bit_then( \
        rc, rc_tree_word(matched, match_bit + symbol), \
        RC_CONTINUATION { \
          symbol += symbol; \
          differs = match_bit != 0; \
        }, \
        RC_CONTINUATION { \
          symbol += symbol + 4; \
          differs = match_bit == 0; \
        })); \
    if (differs) { \
      on_differ; \
    } \
  } while (0)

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
    uint32_t* word = probs;
    uint32_t* const words_end = probs + PROBABILITY_WORDS(lc + lp);
    do
      *word++ = rc_probability_init;
    while (word != words_end);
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

    uintptr_t pos_state;
    uint32_t* coder;
    uint32_t length;
    uint32_t distance;
    uint32_t bit;

    while (pos < output_size) {
      pos_state = pos & pb_mask;
      RC(rc_decode_bit(rc, probs[is_match + (state << 4) + pos_state], bit));

      if (bit == 0) {
        // ((pos & lp_mask) << lc) + (previous >> (8 - lc)) in one shift.
        uint32_t* const table = probs + literal +
            literal_size * ((((pos << 8) | previous) & literal_mask) >> literal_shift);
        uintptr_t symbol = 4;  // 4m, as in the tree walks
        if (state < first_match_state) {
          state = state < 4 ? 0 : state - 3;
          // Two bits per step; a matched literal that leaves its matched
          // part comes in at the bit its parity calls for.
        plain_bits:
          do {
            TREE_BIT(table, symbol);
          plain_second_bit:
            TREE_BIT(table, symbol);
          } while (symbol < 0x400);
        } else {
          state = state < 10 ? state - 3 : state - 6;
          // rep0 <= pos holds here: every back-distance has passed the copy
          // test at a position no larger than this one. The matched part
          // (as 4 x 0x100 above the table) while the decoded bits agree with
          // the match byte, then the plain part for the rest of the byte,
          // also two bits per step.
          uintptr_t match_byte = uintptr_t{output[pos - rep0]} << 2;
          uint32_t* const matched = table + 0x100;
          do {
            MATCHED_BIT(goto plain_second_bit);
            MATCHED_BIT(if (symbol < 0x400) goto plain_bits);
          } while (symbol < 0x400);
        }
        symbol >>= 2;
        previous = static_cast<uint32_t>(symbol) - 0x100;
        output[pos++] = static_cast<uint8_t>(previous);
        continue;
      }

    match_kind:
      RC(rc_decode_bit(rc, probs[is_rep + state], bit));
      if (bit == 0) {
        rep3 = rep2;
        rep2 = rep1;
        rep1 = rep0;
        state = state < first_match_state ? first_match_state : 10;
        coder = probs + len_coder;
      } else {
        RC(rc_decode_bit(rc, probs[is_rep_g0 + state], bit));
        if (bit == 0) {
          RC(rc_decode_bit(rc, probs[is_rep0_long + (state << 4) + pos_state], bit));
          if (bit == 0) {
            // A short rep: a copy of one byte with rep0.
            state = state < first_match_state ? 9 : 11;
            length = 0 - 1;
            goto copy;
          }
        } else {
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

      // Length value L, 0..271 (the match is L + 2 bytes long), from one
      // walk over the chosen tree (word 0 at tree, 4 x 2^n the limit of m):
      // length starts as L's base minus 2^n.
      {
        uint32_t* tree;
        uintptr_t limit;
        RC(rc_decode_bit(rc, coder[len_choice], bit));
        if (bit == 0) {
          tree = coder + len_low + (pos_state << 3);
          limit = 4 * 8;
          length = 0 - 8;
        } else {
          RC(rc_decode_bit(rc, coder[len_choice2], bit));
          if (bit == 0) {
            tree = coder + len_mid + (pos_state << 3);
            limit = 4 * 8;
            length = 8 - 8;
          } else {
            tree = coder + len_high;
            limit = 4 * 256;
            length = 16 - 256;
          }
        }
        uintptr_t m = 4;
        do
          TREE_BIT(tree, m);
        while (m < limit);
        length += static_cast<uint32_t>(m >> 2);
      }

      if (coder == probs + len_coder) {
        RC(rc_decode_bit_tree<6>(rc, probs + pos_slot + ((length < 4 ? length : 3) << 6), distance));
        if (distance >= 4) {
          const uint32_t slot = distance;
          const uint32_t count = (slot >> 1) - 1;
          const uint32_t top = 2 | (slot & 1);
          uint32_t* tree;
          uint32_t bits = count;
          if (slot < 14) {
            distance = top << count;
            // Word 0 of each tree is the last word of the one before it.
            tree = probs + spec_pos - 1 + distance - slot;
          } else {
            uint32_t direct;
            RC(rc_decode_direct_bits(rc, count - 4, direct));
            distance = ((top << (count - 4)) + direct) << 4;
            tree = probs + align;
            bits = 4;
          }
          RC(rc_decode_reverse_bit_tree(rc, tree, bits, distance));
        }
        rep0 = distance + 1;
        if (rep0 == 0)
          break;  // the end marker
      }

      // A match may neither reach before the first byte nor run past the
      // output size: the data would code more bytes than the header says.
      // For a short rep the first test is the one for position 0, where
      // rep0 is always 1, and the second fails only when the output is full.
    copy:
      if (rep0 > pos)
        goto data_error;
      {
        const uintptr_t left = length + 2;
        if (left > output_size - pos)
          goto data_error;
        uint8_t* to = output + pos;
        const uint8_t* from = to - rep0;
        uint8_t* const stop = to + left;
        pos += left;
        // Whole words while a word read lies wholly below the bytes being
        // written, the rest byte by byte; byte by byte throughout when the
        // copy overlaps its own output that closely.
        if (rep0 >= sizeof(unaligned_word)) {
          uint8_t* const words_end = to + (left & ~(sizeof(unaligned_word) - 1));
          while (to != words_end) {
            reinterpret_cast<unaligned_word*>(to)->value = reinterpret_cast<const unaligned_word*>(from)->value;
            to += sizeof(unaligned_word);
            from += sizeof(unaligned_word);
          }
        }
        while (to != stop)
          *to++ = *from++;
        previous = to[-1];
      }
    }

    // The output is full, or an end marker (rep0 0) came first. Either way
    // the data must end here; after a full output it may still hold an end
    // marker, the only symbol that can follow, and then end.
    if (rc_finish(rc))
      return lzma_success;
    if (rep0 == 0)
      goto data_error;
    // The IsMatch bit: a 0 would be a literal. rc_finish has normalised;
    // should it have lacked a byte for that, the next bit lacks it too.
    pos_state = pos & pb_mask;
    if (!rc_bit_is_one_unadapted(rc, probs[is_match + (state << 4) + pos_state]))
      goto data_error;
    goto match_kind;
  }
data_error:
  return lzma_data_error;
}
