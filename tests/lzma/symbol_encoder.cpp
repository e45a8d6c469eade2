/*
 * Writes an LZMA range-coded stream symbol by symbol as the caller dictates, including symbols
 * that a decoder must refuse. Each symbol is broken into bits, coded with adaptive probabilities
 * or as direct bits, and bytes leave through shift_low. The encoder also tracks what a decoder
 * would hold: the output, the state and the last four distances. These select probabilities, so
 * each changes only after the bits that depend on it are coded. finish comes last, because it
 * flushes the coder.
 */
#include "symbol_encoder.h"

#include <cstring>
#include <stdexcept>

namespace {

// Word offsets of the probability groups, written out here independently of
// the decoder.
enum : uint32_t {
  // Each group starts where the one before it ends: 12 states times 16 position states fill
  // 0..191, and a length coder takes 2 + 128 + 128 + 256 = 514 words.
  is_match = 0,
  is_rep = 192,
  is_rep_g0 = 204,
  is_rep_g1 = 216,
  is_rep_g2 = 228,
  is_rep0_long = 240,
  pos_slot = 432,
  spec_pos = 688,
  align = 802,
  len_coder = 818,
  rep_len_coder = 1332,
  literal_tables = 1846,
};

uint32_t highest_bit(uint32_t v)
{
  uint32_t n = 0;
  while (v >>= 1)
    ++n;
  return n;
}

}  // namespace

symbol_encoder::symbol_encoder(uint32_t lc, uint32_t lp, uint32_t pb)
    : lc_(lc), lp_(lp), pb_(pb), probs_(literal_tables + (0x300u << (lc + lp)), 0x400)
{
}

uint32_t symbol_encoder::pos_state() const
{
  return static_cast<uint32_t>(out_.size()) & ((1u << pb_) - 1);
}

void symbol_encoder::shift_low()
{
  // A later carry can still change bytes not yet written, so a top byte of 0xFF is only counted.
  // When a carry comes, a cached 0x12 followed by two such bytes goes out as 0x13, 0x00, 0x00.
  if (static_cast<uint32_t>(low_) < 0xFF000000u || (low_ >> 32) != 0) {
    uint8_t carry = static_cast<uint8_t>(low_ >> 32);
    uint8_t byte = cache_;
    do {
      data_.push_back(static_cast<uint8_t>(byte + carry));
      byte = 0xFF;
    } while (--cache_size_ != 0);
    cache_ = static_cast<uint8_t>(low_ >> 24);
  }
  ++cache_size_;
  low_ = (low_ & 0x00FFFFFFu) << 8;
}

void symbol_encoder::normalize()
{
  // One shift is enough: from a range of at least 2^24 and probabilities in 31..2017, either part
  // keeps at least 31 * 2^13, which is above 2^16.
  last_bit_shifted_ = range_ < (1u << 24);
  if (last_bit_shifted_) {
    range_ <<= 8;
    shift_low();
    ++shifts_;
  }
}

void symbol_encoder::bit(uint16_t& prob, uint32_t value)
{
  // A 0 takes the lower part of the range, sized by prob out of 2048. From 1024 the probability
  // moves to 1056 after a 0 and to 992 after a 1.
  uint32_t bound = (range_ >> 11) * prob;
  if (value == 0) {
    range_ = bound;
    prob = static_cast<uint16_t>(prob + ((2048 - prob) >> 5));
  } else {
    low_ += bound;
    range_ -= bound;
    prob = static_cast<uint16_t>(prob - (prob >> 5));
  }
  normalize();
}

void symbol_encoder::direct_bits(uint32_t value, uint32_t count)
{
  while (count-- != 0) {
    range_ >>= 1;
    if ((value >> count) & 1)
      low_ += range_;
    normalize();
  }
}

void symbol_encoder::tree(uint16_t* t, uint32_t count, uint32_t value)
{
  uint32_t m = 1;
  // The leading 1 in m makes each bit prefix its own index: value 5 in three bits uses t[1], t[3]
  // and t[6].
  while (count-- != 0) {
    uint32_t b = (value >> count) & 1;
    bit(t[m], b);
    m = (m << 1) | b;
  }
}

void symbol_encoder::reverse_tree(uint16_t* t, uint32_t count, uint32_t value)
{
  uint32_t m = 1;
  // Lowest bit first: value 6 in three bits uses t[1], t[2] and t[5].
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t b = (value >> i) & 1;
    bit(t[m], b);
    m = (m << 1) | b;
  }
}

void symbol_encoder::end_symbol()
{
  // Decoding starts with five bytes and takes one more for each shift. A shift caused by the
  // symbol's last bit is needed only to go on or finish, so three shifts ending in such a one give
  // 7 and 8.
  size_t finish = 5 + shifts_;
  marks_.push_back({finish - (last_bit_shifted_ ? 1 : 0), finish, out_.size()});
}

void symbol_encoder::literal(uint8_t byte)
{
  uint32_t pos = static_cast<uint32_t>(out_.size());
  bit(probs_[is_match + state_ * 16 + pos_state()], 0);
  uint32_t previous = out_.empty() ? 0 : out_.back();
  // Low position bits sit above the top lc bits of the previous byte. With lc 3, lp 1, position 5
  // and previous byte 0x61 this is 8 + 3 = 11.
  uint32_t context = ((pos & ((1u << lp_) - 1)) << lc_) + (previous >> (8 - lc_));
  uint16_t* table = &probs_[literal_tables + 0x300 * context];
  bool matched = state_ >= 7;
  // After a match the byte at the latest distance guides the coding. A distance longer than the
  // output has no such byte, so 0 is used.
  uint32_t match_byte = matched && reps_[0] <= pos ? out_[pos - reps_[0]] : 0;
  uint32_t symbol = 1;
  for (int i = 7; i >= 0; --i) {
    uint32_t b = (byte >> i) & 1;
    if (matched) {
      uint32_t match_bit = (match_byte >> i) & 1;
      bit(table[0x100 + (match_bit << 8) + symbol], b);
      // The first differing bit is still coded with the match tables, the rest with the plain one.
      // For 0x61 against 0x41 that is three bits, then five.
      matched = b == match_bit;
    } else {
      bit(table[symbol], b);
    }
    symbol = (symbol << 1) | b;
  }
  out_.push_back(byte);
  // After a match in state 7, literals lead through 4 and 1 to 0.
  state_ = state_ < 4 ? 0 : state_ < 10 ? state_ - 3 : state_ - 6;
  end_symbol();
}

void symbol_encoder::literals(const char* text)
{
  for (size_t i = 0; i < std::strlen(text); ++i)
    literal(static_cast<uint8_t>(text[i]));
}

void symbol_encoder::length(uint32_t coder, uint32_t len)
{
  if (len < 2 || len > 273)
    throw std::invalid_argument("match length outside 2..273");
  uint32_t value = len - 2;
  uint16_t* c = &probs_[coder];
  if (value < 8) {
    bit(c[0], 0);
    tree(c + 2 + 8 * pos_state(), 3, value);
  } else if (value < 16) {
    bit(c[0], 1);
    bit(c[1], 0);
    tree(c + 130 + 8 * pos_state(), 3, value - 8);
  } else {
    bit(c[0], 1);
    bit(c[1], 1);
    tree(c + 258, 8, value - 16);
  }
}

void symbol_encoder::distance(uint32_t len, uint32_t d)
{
  uint32_t len_state = len - 2 < 4 ? len - 2 : 3;
  uint32_t slot = d;
  // Here d is the distance minus one. The slot holds the top bit's index and the bit below it: d
  // 100 gives slot 13, base 96 and a remainder of 4 in five bits.
  if (d >= 4) {
    uint32_t h = highest_bit(d);
    slot = 2 * h + ((d >> (h - 1)) & 1);
  }
  tree(&probs_[pos_slot + 64 * len_state], 6, slot);
  if (slot < 4)
    return;
  uint32_t count = (slot >> 1) - 1;
  uint32_t base = (2 | (slot & 1)) << count;
  uint32_t low = d - base;
  if (slot < 14) {
    // The extra -1 allows for trees starting at index 1, so slot 4 uses spec_pos itself first.
    reverse_tree(&probs_[spec_pos + base - slot - 1], count, low);
  } else {
    direct_bits(low >> 4, count - 4);
    reverse_tree(&probs_[align], 4, low & 15);
  }
}

void symbol_encoder::copy(uint32_t distance_back, uint32_t len)
{
  // A distance that a decoder must refuse adds nothing, so the output stays what the decoder
  // should have written.
  if (distance_back == 0 || distance_back > out_.size())
    return;
  // Going byte by byte lets a copy read its own output: "abc" with distance 3 and length 4 becomes
  // "abcabca".
  for (uint32_t i = 0; i < len; ++i)
    out_.push_back(out_[out_.size() - distance_back]);
}

void symbol_encoder::match(uint32_t distance_back, uint32_t len)
{
  bit(probs_[is_match + state_ * 16 + pos_state()], 1);
  bit(probs_[is_rep + state_], 0);
  length(len_coder, len);
  distance(len, distance_back - 1);
  reps_[3] = reps_[2];
  reps_[2] = reps_[1];
  reps_[1] = reps_[0];
  reps_[0] = distance_back;
  state_ = state_ < 7 ? 7 : 10;
  copy(distance_back, len);
  end_symbol();
}

void symbol_encoder::end_marker()
{
  bit(probs_[is_match + state_ * 16 + pos_state()], 1);
  bit(probs_[is_rep + state_], 0);
  length(len_coder, 2);
  // All ones give slot 63, 26 direct bits and four alignment bits, every one of them 1. Length 2
  // only fills its place.
  distance(2, 0xFFFFFFFFu);
  end_symbol();
}

void symbol_encoder::short_rep()
{
  uint32_t ps = pos_state();
  bit(probs_[is_match + state_ * 16 + ps], 1);
  bit(probs_[is_rep + state_], 1);
  bit(probs_[is_rep_g0 + state_], 0);
  bit(probs_[is_rep0_long + state_ * 16 + ps], 0);
  state_ = state_ < 7 ? 9 : 11;
  copy(out_.empty() ? 0 : reps_[0], 1);
  end_symbol();
}

void symbol_encoder::rep(uint32_t index, uint32_t len)
{
  if (index > 3)
    throw std::invalid_argument("rep index outside 0..3");
  uint32_t ps = pos_state();
  bit(probs_[is_match + state_ * 16 + ps], 1);
  bit(probs_[is_rep + state_], 1);
  if (index == 0) {
    bit(probs_[is_rep_g0 + state_], 0);
    bit(probs_[is_rep0_long + state_ * 16 + ps], 1);
  } else {
    bit(probs_[is_rep_g0 + state_], 1);
    if (index == 1) {
      bit(probs_[is_rep_g1 + state_], 0);
    } else {
      bit(probs_[is_rep_g1 + state_], 1);
      bit(probs_[is_rep_g2 + state_], index == 3 ? 1 : 0);
    }
    // The chosen distance moves to the front and those before it step back: index 3 turns 40 30 20
    // 10 into 10 40 30 20.
    uint32_t front = reps_[index];
    for (uint32_t i = index; i > 0; --i)
      reps_[i] = reps_[i - 1];
    reps_[0] = front;
  }
  length(rep_len_coder, len);
  state_ = state_ < 7 ? 8 : 11;
  copy(reps_[0], len);
  end_symbol();
}

std::vector<uint8_t> symbol_encoder::finish()
{
  // Five shifts push out the cached byte and the four bytes of low_.
  for (int i = 0; i < 5; ++i)
    shift_low();
  return data_;
}

void encode_mixed_symbols(symbol_encoder& e, uint32_t count, uint32_t seed)
{
  uint32_t x = seed * 2654435761u + 1;
  auto next = [&x](uint32_t n) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x % n;
  };
  bool after_match = false;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t pos = static_cast<uint32_t>(e.output().size());
    // The first four symbols are literals, since next(pos) would divide by zero on empty output.
    uint32_t kind = pos < 4 ? 0 : next(8);
    switch (kind) {
      case 0:
      case 1:
      case 2:
        // After a match any byte value may come, to vary where it departs from the match byte;
        // otherwise six letters keep the data repetitive.
        e.literal(static_cast<uint8_t>(after_match ? next(256) : 'a' + next(6)));
        break;
      case 3:
        e.short_rep();
        break;
      case 4:
      case 5:
        // About a quarter of the matches draw from the full 2..273 lengths, the rest from 2..13.
        e.match(1 + next(pos), 2 + next(next(4) == 0 ? 272 : 12));
        break;
      default:
        e.rep(next(4), 2 + next(20));
        break;
    }
    after_match = kind >= 3;
  }
}
