// Streams cut at every length: a data error exactly when a bit needs a byte
// that is not there, with the symbols decoded before it left in place, and
// never a read past the data or a write past the output size; LzmaDec 9.22
// agrees on every prefix.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "differential_oracle.h"
#include "expect_decoded.h"
#include "reference_encoders.h"
#include "sample_data.h"
#include "symbol_encoder.h"

namespace {

struct stream_case {
  // Becomes part of the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  const char* name;
  uint32_t lc, lp, pb;
  std::function<void(symbol_encoder&)> script;
  bool end_marker;  // decoded with a larger output size
};

const stream_case stream_cases[] = {
    {"literals", 3, 0, 2, [](symbol_encoder& e) { e.literals("prefixes of a stream"); }, false},
    {"mixed", 3, 0, 2, [](symbol_encoder& e) { encode_mixed_symbols(e, 60, 1); }, false},
    {"mixed_end_marker", 0, 4, 1, [](symbol_encoder& e) { encode_mixed_symbols(e, 40, 2); e.end_marker(); },
     true},
    {"mixed_largest_contexts", 8, 4, 4, [](symbol_encoder& e) { encode_mixed_symbols(e, 30, 3); }, false},
};

class truncation_test : public testing::TestWithParam<stream_case> {};

TEST_P(truncation_test, every_prefix)
{
  const stream_case& c = GetParam();
  symbol_encoder e(c.lc, c.lp, c.pb);
  c.script(e);
  const bytes data = e.finish();
  // The last symbol's mark includes the byte the final test may demand. Equality with the data
  // size shows that the encoder emits nothing to spare, so every shorter prefix has to fail.
  const size_t needed = e.marks().back().bytes_to_finish;
  ASSERT_EQ(data.size(), needed);
  // With 100 bytes of room left, the output never fills up, so success can come only from decoding
  // the end marker.
  const uint32_t output_size = static_cast<uint32_t>(e.output().size()) + (c.end_marker ? 100 : 0);
  differential_oracle oracle;
  for (size_t length = 0; length <= data.size(); ++length) {
    SCOPED_TRACE("prefix of " + std::to_string(length) + " of " + std::to_string(data.size()) +
                 " bytes");
    size_t written = 0;
    // Marks are in symbol order, so the last one that fits decides. If three symbols need 7, 8 and
    // 9 bytes, a prefix of 8 keeps the output of the first two.
    for (const auto& m : e.marks())
      if (m.bytes_to_decode <= length)
        written = m.output_count;
    // The range decoder takes five bytes before the first symbol, so a shorter prefix writes
    // nothing whatever the marks say.
    if (length < 5)
      written = 0;
    // Only the full length expects success. A prefix can hold every bit of the last symbol and
    // still lack the byte for the final test: then all the output is written and the outcome is a
    // data error.
    expect_decoded(run_decode(c.lc, c.lp, c.pb, data.data(), length, output_size),
                   length < needed ? lzma_data_error : lzma_success,
                   bytes(e.output().begin(), e.output().begin() + written));
    EXPECT_EQ(oracle.check(c.lc, c.lp, c.pb, data.data(), length, output_size), "");
  }
}

INSTANTIATE_TEST_SUITE_P(symbol_streams, truncation_test, testing::ValuesIn(stream_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Streams of real encoders: below some length every prefix is a data error
// that leaves a prefix of the input written; from it on, all succeed.
struct encoder_stream_case {
  const char* name;
  uint32_t lc, lp, pb;
  // Filled from lambdas without captures, because the encoders take a further dictionary size, and
  // a default argument is not part of a function pointer's type.
  bytes (*encode)(const bytes&, uint32_t lc, uint32_t lp, uint32_t pb);
};

const encoder_stream_case encoder_stream_cases[] = {
    {"liblzma_text", 3, 0, 2,
     [](const bytes& in, uint32_t lc, uint32_t lp, uint32_t pb) {
       return liblzma_raw_encode(in, lc, lp, pb);
     }},
    {"sdk_end_marker_text", 2, 2, 2,
     [](const bytes& in, uint32_t lc, uint32_t lp, uint32_t pb) {
       return sdk_encode(in, lc, lp, pb, true);
     }},
};

class encoder_truncation_test : public testing::TestWithParam<encoder_stream_case> {};

TEST_P(encoder_truncation_test, every_prefix)
{
  const encoder_stream_case& c = GetParam();
  const bytes input = sample_text(600);
  const bytes data = c.encode(input, c.lc, c.lp, c.pb);
  bool succeeded = false;
  for (size_t length = 0; length <= data.size(); ++length) {
    SCOPED_TRACE("prefix of " + std::to_string(length) + " of " + std::to_string(data.size()) +
                 " bytes");
    decode_run run = run_decode(c.lc, c.lp, c.pb, data.data(), length,
                                static_cast<uint32_t>(input.size()));
    EXPECT_TRUE(run.output_guard_intact);
    EXPECT_TRUE(run.probability_guard_intact);
    if (succeeded) {
      EXPECT_EQ(run.outcome, lzma_success) << "a longer prefix failed after a shorter succeeded";
    }
    // Updated only after the check above, which therefore sees the outcome of the previous,
    // shorter prefix; the branch below sees this one's.
    succeeded = run.outcome == lzma_success;
    // Counts the leading bytes that equal the input. An unwritten byte whose marker value happens
    // to match the input is counted too, which does no harm.
    size_t same = 0;
    while (same < input.size() && run.output[same] == input[same])
      ++same;
    if (succeeded) {
      EXPECT_EQ(same, input.size());
    } else {
      // Whatever follows the matching bytes must still hold the marker, so a wrong byte shows up
      // here as the first one that is neither input nor marker.
      for (size_t i = same; i < run.output.size(); ++i)
        ASSERT_EQ(run.output[i], output_marker) << "byte " << i << " written wrongly";
    }
  }
  // Without this, a stream that failed at every length, even whole, would pass the loop.
  EXPECT_TRUE(succeeded);
}

INSTANTIATE_TEST_SUITE_P(real_encoders, encoder_truncation_test,
                         testing::ValuesIn(encoder_stream_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
