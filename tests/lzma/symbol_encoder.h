// A small LZMA encoder for tests: it range-codes exactly the symbols a test
// asks for (literals, matches, repeated matches, end markers) with the same
// probability model as the decoder, including symbols that no real encoder
// writes. It also tracks, per symbol, how many data bytes a decoder needs.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

class symbol_encoder {
 public:
  symbol_encoder(uint32_t lc, uint32_t lp, uint32_t pb);

  void literal(uint8_t byte);
  void literals(const char* text);
  // A new match; distance is the back-distance (1 = the byte written last).
  void match(uint32_t distance, uint32_t length);
  void short_rep();
  // A long repeated match with rep0 (index 0) or rep1..rep3.
  void rep(uint32_t index, uint32_t length);
  void end_marker();

  // Flushes the range coder; the result is the whole range-coded data.
  std::vector<uint8_t> finish();

  // What a decoder writes for the symbols so far (invalid symbols write
  // nothing here).
  const std::vector<uint8_t>& output() const { return out_; }

  struct mark {
    size_t bytes_to_decode;  // data bytes needed to decode the symbol
    size_t bytes_to_finish;  // also counting the byte the final test demands
    size_t output_count;     // output length after the symbol
  };
  // One mark per symbol, in order.
  const std::vector<mark>& marks() const { return marks_; }

 private:
  void bit(uint16_t& prob, uint32_t value);
  void direct_bits(uint32_t value, uint32_t count);
  void tree(uint16_t* tree, uint32_t count, uint32_t value);
  void reverse_tree(uint16_t* tree, uint32_t count, uint32_t value);
  void length(uint32_t coder, uint32_t length);
  void distance(uint32_t length, uint32_t distance_value);
  void copy(uint32_t distance, uint32_t length);
  void shift_low();
  void normalize();
  void end_symbol();
  uint32_t pos_state() const;

  uint32_t lc_, lp_, pb_;
  std::vector<uint16_t> probs_;
  uint64_t low_ = 0;
  uint32_t range_ = 0xFFFFFFFFu;
  uint8_t cache_ = 0;
  uint64_t cache_size_ = 1;
  size_t shifts_ = 0;
  bool last_bit_shifted_ = false;
  std::vector<uint8_t> data_;
  uint32_t state_ = 0;
  uint32_t reps_[4] = {1, 1, 1, 1};
  std::vector<uint8_t> out_;
  std::vector<mark> marks_;
};

// Appends count pseudo-random symbols of every kind (literals, short reps,
// matches, long repeated matches), all valid: every back-distance is at most
// the output position.
void encode_mixed_symbols(symbol_encoder& e, uint32_t count, uint32_t seed);
