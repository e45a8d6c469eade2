// Symbol-level cases that no real encoder writes, made with the test-side
// symbol encoder: invalid distances, end markers, data that codes more than
// the output size, every kind of distance and length, the matched literal,
// and the final test of the range decoder. LzmaDec 9.22 gives the same
// verdict on every case.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "differential_oracle.h"
#include "expect_decoded.h"
#include "sample_data.h"
#include "symbol_encoder.h"

namespace {

using bytes = std::vector<uint8_t>;

bytes text_bytes(const char* s) { return bytes(s, s + std::char_traits<char>::length(s)); }

void random_literals(symbol_encoder& e, size_t count, uint32_t seed)
{
  for (uint8_t b : sample_random(count, seed))
    e.literal(b);
}

struct symbol_case {
  const char* name;
  uint32_t lc, lp, pb;
  uint32_t output_size;  // 0: the length of the symbols' own output
  std::function<void(symbol_encoder&)> script;
  lzma_outcome outcome;
  const char* written;   // bytes written; nullptr: the symbols' own output
};

const symbol_case symbol_cases[] = {
    {"nothing_to_decode", 3, 0, 2, 0, [](symbol_encoder&) {}, lzma_success, ""},
    {"short_rep_first", 3, 0, 2, 10, [](symbol_encoder& e) { e.short_rep(); }, lzma_data_error, ""},
    {"match_distance_1_first", 3, 0, 2, 10, [](symbol_encoder& e) { e.match(1, 2); },
     lzma_data_error, ""},
    {"rep0_first", 3, 0, 2, 10, [](symbol_encoder& e) { e.rep(0, 2); }, lzma_data_error, ""},
    {"rep1_first", 3, 0, 2, 10, [](symbol_encoder& e) { e.rep(1, 2); }, lzma_data_error, ""},
    {"rep2_first", 3, 0, 2, 10, [](symbol_encoder& e) { e.rep(2, 3); }, lzma_data_error, ""},
    {"rep3_first", 3, 0, 2, 10, [](symbol_encoder& e) { e.rep(3, 4); }, lzma_data_error, ""},
    {"match_from_first_byte", 3, 0, 2, 7,
     [](symbol_encoder& e) { e.literals("abc"); e.match(3, 4); }, lzma_success, "abcabca"},
    {"match_one_beyond_output", 3, 0, 2, 10,
     [](symbol_encoder& e) { e.literals("abc"); e.match(4, 2); }, lzma_data_error, "abc"},
    {"short_rep_at_position_1", 3, 0, 2, 2,
     [](symbol_encoder& e) { e.literal('x'); e.short_rep(); }, lzma_success, "xx"},
    // Data that codes more than the output holds: nothing of the symbol
    // that would run past it is written.
    {"match_one_longer_than_room", 3, 0, 2, 7,
     [](symbol_encoder& e) { e.literals("abc"); e.match(3, 5); }, lzma_data_error, "abc"},
    {"match_cut_by_output_size", 3, 0, 2, 7,
     [](symbol_encoder& e) { e.literals("abc"); e.match(3, 10); e.literals("zz"); },
     lzma_data_error, "abc"},
    {"literal_after_full_output", 3, 0, 2, 4,
     [](symbol_encoder& e) { e.literals("abcde"); }, lzma_data_error, "abcd"},
    {"short_rep_after_full_output", 3, 0, 2, 4,
     [](symbol_encoder& e) { e.literals("abcd"); e.short_rep(); }, lzma_data_error, "abcd"},
    {"rep_after_full_output", 3, 0, 2, 4,
     [](symbol_encoder& e) { e.literals("abcd"); e.rep(0, 2); }, lzma_data_error, "abcd"},
    {"match_after_full_output", 3, 0, 2, 4,
     [](symbol_encoder& e) { e.literals("abcd"); e.match(2, 2); }, lzma_data_error, "abcd"},
    {"end_marker_after_a_match_past_the_output", 3, 0, 2, 4,
     [](symbol_encoder& e) { e.literals("ab"); e.match(2, 3); e.end_marker(); }, lzma_data_error, "ab"},
    {"end_marker_first", 3, 0, 2, 10, [](symbol_encoder& e) { e.end_marker(); }, lzma_success, ""},
    {"end_marker_after_three_literals", 3, 0, 2, 10,
     [](symbol_encoder& e) { e.literals("abc"); e.end_marker(); }, lzma_success, "abc"},
    // An end marker may also follow the last byte; then the data must end.
    {"end_marker_after_last_byte", 3, 0, 2, 4,
     [](symbol_encoder& e) { e.literals("abcd"); e.end_marker(); }, lzma_success, "abcd"},
    {"symbols_after_end_marker", 3, 0, 2, 10,
     [](symbol_encoder& e) { e.literals("abc"); e.end_marker(); e.literals("zz"); }, lzma_data_error, "abc"},
    {"two_end_markers", 3, 0, 2, 10,
     [](symbol_encoder& e) { e.literals("abc"); e.end_marker(); e.end_marker(); }, lzma_data_error, "abc"},
    {"end_marker_after_last_byte_then_a_literal", 3, 0, 2, 4,
     [](symbol_encoder& e) { e.literals("abcd"); e.end_marker(); e.literal('e'); }, lzma_data_error, "abcd"},
    {"longest_match_of_one_byte", 3, 0, 2, 274,
     [](symbol_encoder& e) { e.literal('q'); e.match(1, 273); }, lzma_success, nullptr},
    // Matched literals that differ from their match byte in the first bit,
    // the last, one in between, all of them, or none.
    {"matched_literals", 3, 0, 2, 0,
     [](symbol_encoder& e) {
       e.literals("ab");
       for (uint8_t x : {0x80, 0x01, 0x10, 0xFF, 0x00}) {
         e.match(2, 2);
         e.literal(e.output()[e.output().size() - 2] ^ x);
       }
       e.short_rep();
       e.literal(0xE1);
       e.rep(1, 3);
       e.literal(0x00);
     },
     lzma_success, nullptr},
    {"small_distances", 0, 0, 0, 0,
     [](symbol_encoder& e) {
       random_literals(e, 20, 1);
       for (uint32_t d = 1; d <= 16; ++d) {
         e.match(d, 2 + d % 5);
         e.literal(static_cast<uint8_t>(d));
       }
     },
     lzma_success, nullptr},
    {"slot_boundaries", 1, 2, 2, 0,
     [](symbol_encoder& e) {
       random_literals(e, 2100, 2);
       for (uint32_t d : {127u, 128u, 129u, 2047u, 2048u, 2049u, 5u, 6u, 7u, 8u, 9u, 12u, 13u,
                          16u, 17u, 24u, 25u, 32u, 33u, 48u, 49u, 64u, 65u, 96u, 97u}) {
         e.match(d + 1, 3);
         e.literal(0x55);
       }
     },
     lzma_success, nullptr},
    {"direct_bit_distances", 3, 0, 2, 0,
     [](symbol_encoder& e) {
       random_literals(e, 80000, 3);
       for (uint32_t d : {0x10000u, 0x12345u, 0x7FFFu, 0x8000u, 0xFFFFu, 0x10F0Fu, 4096u, 1000u})
         e.match(d + 1, 20);
       // Last, with nothing after it: its last direct bit is 1 and its
       // alignment bits 0, so code equals the halved range at that bit.
       e.match(0x12350 + 1, 2);
     },
     lzma_success, nullptr},
    // Lengths at the borders of low (2..9), mid (10..17) and high (18..273),
    // for new and repeated matches, at every posState with pb 4.
    {"lengths_at_every_pos_state", 0, 0, 4, 0,
     [](symbol_encoder& e) {
       random_literals(e, 300, 4);
       uint32_t lengths[] = {2, 9, 10, 17, 18, 19, 100, 272, 273};
       for (uint32_t i = 0; i < 16; ++i)
         for (uint32_t len : lengths) {
           e.match(37 + i, len);
           e.rep(0, len);
           e.literal(static_cast<uint8_t>(i));
         }
     },
     lzma_success, nullptr},
    {"rep_rotation", 3, 0, 2, 0,
     [](symbol_encoder& e) {
       random_literals(e, 64, 5);
       e.match(10, 5);
       e.match(20, 6);
       e.match(30, 7);
       e.match(40, 3);
       e.rep(3, 4);  // 10 to the front: 10 40 30 20
       e.rep(2, 5);  // 30: 30 10 40 20
       e.rep(1, 3);  // 10: 10 30 40 20
       e.rep(3, 2);  // 20: 20 10 30 40
       e.rep(0, 9);
       e.short_rep();
       e.literal('z');
       e.short_rep();
       e.rep(2, 4);  // 30: 30 20 10 40
       e.literal('y');
       e.rep(3, 6);  // 40
     },
     lzma_success, nullptr},
    {"largest_contexts", 8, 4, 4, 0,
     [](symbol_encoder& e) {
       random_literals(e, 5000, 6);
       e.match(4000, 100);
       random_literals(e, 100, 7);
       e.short_rep();
       e.rep(1, 50);
     },
     lzma_success, nullptr},
};

class symbol_case_test : public testing::TestWithParam<symbol_case> {};

TEST_P(symbol_case_test, outcome_and_bytes_written)
{
  const symbol_case& c = GetParam();
  symbol_encoder e(c.lc, c.lp, c.pb);
  c.script(e);
  bytes data = e.finish();
  bytes written = c.written ? text_bytes(c.written) : e.output();
  uint32_t output_size = c.output_size ? c.output_size : static_cast<uint32_t>(e.output().size());
  expect_decoded(run_decode(c.lc, c.lp, c.pb, data, output_size), c.outcome, written);
  EXPECT_EQ(differential_oracle().check(c.lc, c.lp, c.pb, data.data(), data.size(), output_size), "");
}

// Long streams of every kind of symbol for a spread of lc, lp and pb.
struct mixed_case {
  uint32_t lc, lp, pb;
};

const mixed_case mixed_cases[] = {{0, 0, 0}, {1, 2, 2}, {3, 0, 2}, {8, 4, 4}, {0, 4, 0}, {4, 1, 3}};

class mixed_symbols_test : public testing::TestWithParam<mixed_case> {};

TEST_P(mixed_symbols_test, output_equals_symbols)
{
  const mixed_case& c = GetParam();
  symbol_encoder e(c.lc, c.lp, c.pb);
  encode_mixed_symbols(e, 20000, c.lc * 25 + c.lp * 5 + c.pb);
  bytes data = e.finish();
  expect_decoded(run_decode(c.lc, c.lp, c.pb, data, static_cast<uint32_t>(e.output().size())),
                 lzma_success, e.output());
}

INSTANTIATE_TEST_SUITE_P(symbols, mixed_symbols_test, testing::ValuesIn(mixed_cases),
                         [](const auto& info) {
                           const mixed_case& c = info.param;
                           return "lc" + std::to_string(c.lc) + "_lp" + std::to_string(c.lp) +
                                  "_pb" + std::to_string(c.pb);
                         });

INSTANTIATE_TEST_SUITE_P(symbols, symbol_case_test, testing::ValuesIn(symbol_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The data bytes a stream needs are exactly those that the encoder emits;
// each case also shows what happens with fewer, more, or a changed first one.
struct data_end_case {
  const char* name;
  bool range_below_top;  // after the last bit: the final test demands a byte
  int extra_bytes;       // bytes added (or, negative, removed) at the end
  bool flip_first_byte;
  lzma_outcome outcome;
};

const data_end_case data_end_cases[] = {
    {"range_below_top_one_byte_left", true, 0, false, lzma_success},
    {"range_below_top_no_byte_left", true, -1, false, lzma_data_error},
    {"range_at_top_all_bytes_used", false, 0, false, lzma_success},
    {"range_at_top_last_byte_missing", false, -1, false, lzma_data_error},
    {"left_over_data", true, 1000, false, lzma_success},
    {"any_first_byte", false, 0, true, lzma_success},
};

class data_end_test : public testing::TestWithParam<data_end_case> {};

TEST_P(data_end_test, bytes_needed)
{
  const data_end_case& c = GetParam();
  // Random literals until the last one leaves range as wanted.
  for (uint32_t seed = 1;; ++seed) {
    ASSERT_LT(seed, 1000u) << "no stream of the kind sought";
    symbol_encoder e(3, 0, 2);
    random_literals(e, 40, seed);
    const auto mark = e.marks().back();
    if ((mark.bytes_to_finish > mark.bytes_to_decode) != c.range_below_top)
      continue;
    bytes data = e.finish();
    ASSERT_EQ(data.size(), mark.bytes_to_finish);
    if (c.extra_bytes < 0)
      data.resize(data.size() - static_cast<size_t>(-c.extra_bytes));
    else
      data.insert(data.end(), static_cast<size_t>(c.extra_bytes), 0x3C);
    if (c.flip_first_byte)
      data[0] ^= 0xFF;
    // With a byte missing, the symbols whose bits all found their bytes stay.
    size_t written = 0;
    for (const auto& m : e.marks())
      if (m.bytes_to_decode <= data.size())
        written = m.output_count;
    expect_decoded(run_decode(3, 0, 2, data, static_cast<uint32_t>(e.output().size())), c.outcome,
                   bytes(e.output().begin(), e.output().begin() + written));
    break;
  }
}

INSTANTIATE_TEST_SUITE_P(data_end, data_end_test, testing::ValuesIn(data_end_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Fewer than five data bytes end the decoding before anything is written,
// whatever the output size.
TEST(rc_init_test, needs_five_bytes)
{
  symbol_encoder e(3, 0, 2);
  e.literals("abc");
  const bytes data = e.finish();
  for (uint32_t count = 0; count < 5; ++count)
    for (uint32_t output_size : {0u, 1u, 3u}) {
      SCOPED_TRACE("data bytes " + std::to_string(count) + ", output size " +
                   std::to_string(output_size));
      expect_decoded(run_decode(3, 0, 2, data.data(), count, output_size), lzma_data_error, {});
    }
}

}  // namespace
