// Round trips against real encoders: liblzma (raw, and LZMA-alone with an end
// marker after the data and the exact size patched into the header) and the
// LZMA SDK 9.22 encoder, which also takes lc + lp above 4.
#include <gtest/gtest.h>

#include <string>

#include "expect_decoded.h"
#include "reference_encoders.h"
#include "sample_data.h"

namespace {

enum class encoder { liblzma_raw, liblzma_alone, sdk, sdk_end_marker };

// One encoder with its parameters. The name becomes part of a test name, so it must be unique and
// made of letters, digits and underscores.
struct coder_config {
  const char* name;
  encoder kind;
  uint32_t lc, lp, pb;
};

// The liblzma rows keep lc + lp at 4 or less, the most that library accepts. Larger sums need the
// SDK rows.
const coder_config coder_configs[] = {
    {"liblzma_000", encoder::liblzma_raw, 0, 0, 0},
    {"liblzma_122", encoder::liblzma_raw, 1, 2, 2},
    {"liblzma_302", encoder::liblzma_raw, 3, 0, 2},
    {"liblzma_040", encoder::liblzma_raw, 0, 4, 0},
    {"liblzma_404", encoder::liblzma_raw, 4, 0, 4},
    {"liblzma_alone_302", encoder::liblzma_alone, 3, 0, 2},
    {"liblzma_alone_122", encoder::liblzma_alone, 1, 2, 2},
    {"sdk_000", encoder::sdk, 0, 0, 0},
    {"sdk_844", encoder::sdk, 8, 4, 4},
    {"sdk_531", encoder::sdk, 5, 3, 1},
    {"sdk_440", encoder::sdk, 4, 4, 0},
    {"sdk_end_marker_802", encoder::sdk_end_marker, 8, 0, 2},
    {"sdk_end_marker_244", encoder::sdk_end_marker, 2, 4, 4},
};

struct input_kind {
  const char* name;
  // Called in the test body, not at registration, so a library file that cannot be read fails only
  // the tests that use it.
  bytes (*make)();
};

const input_kind input_kinds[] = {
    {"empty", [] { return bytes(); }},
    {"one_byte", [] { return bytes{0x42}; }},
    {"runs", [] { return sample_runs(200000); }},
    {"random", [] { return sample_random(65536, 12345); }},
    {"text", [] { return sample_text(131072); }},
    {"libc_code", [] { return read_file(mips_library("libc.so.6"), 262144); }},
    {"libstdcxx_code", [] { return read_file(mips_library("libstdc++.so.6"), 262144); }},
};

// The range-coded data of input as the chosen encoder writes it.
bytes encode(const coder_config& c, const bytes& input)
{
  switch (c.kind) {
    case encoder::liblzma_raw:
      return liblzma_raw_encode(input, c.lc, c.lp, c.pb);
    case encoder::liblzma_alone: {
      bytes stream = liblzma_alone_encode(input, c.lc, c.lp, c.pb);
      // Shows that the encoder took over the parameters the decoder will be given. For lc 3, lp 0,
      // pb 2 the byte is 3 + 0 + 90 = 93.
      EXPECT_EQ(stream.at(0), c.lc + 9 * c.lp + 45 * c.pb);
      // run_decode takes the parameters and the size as arguments, so the header is dropped. The
      // end marker stays in the data.
      return bytes(stream.begin() + lzma_alone_header_size, stream.end());
    }
    case encoder::sdk:
      return sdk_encode(input, c.lc, c.lp, c.pb, false);
    case encoder::sdk_end_marker:
      return sdk_encode(input, c.lc, c.lp, c.pb, true);
  }
  // None of the four enumerators gets here; the return gives the function a value on every path.
  return {};
}

// The output size is exactly the input size. Where the encoder adds an end marker, data is
// therefore left after the last output byte, and success is still expected.
void round_trip(const coder_config& c, const bytes& input)
{
  bytes data = encode(c, input);
  decode_run run = run_decode(c.lc, c.lp, c.pb, data, static_cast<uint32_t>(input.size()));
  expect_decoded(run, lzma_success, input);
}

// Every configuration meets every input: 13 times 7 makes 91 tests.
class round_trip_test : public testing::TestWithParam<std::tuple<coder_config, input_kind>> {};

TEST_P(round_trip_test, output_equals_input)
{
  auto [config, kind] = GetParam();
  round_trip(config, kind.make());
}

INSTANTIATE_TEST_SUITE_P(
    encoders, round_trip_test,
    testing::Combine(testing::ValuesIn(coder_configs), testing::ValuesIn(input_kinds)),
    [](const auto& info) {
      // The two names are joined, as in liblzma_000_empty. A structured binding would not work
      // here, because the preprocessor would split the macro's arguments at the comma in its
      // brackets.
      return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

// Whole libraries, as large as a small kernel.
struct whole_file_case {
  const char* name;
  // Its name stays empty in the table below, since the test is named after the case itself.
  coder_config config;
  const char* library;
};

class whole_file_test : public testing::TestWithParam<whole_file_case> {};

TEST_P(whole_file_test, output_equals_input)
{
  const whole_file_case& c = GetParam();
  // Without a limit read_file returns the whole library, where the inputs above stop at 262144
  // bytes.
  round_trip(c.config, read_file(mips_library(c.library)));
}

const whole_file_case whole_files[] = {
    {"libc_liblzma_122", {"", encoder::liblzma_raw, 1, 2, 2}, "libc.so.6"},
    {"libstdcxx_sdk_844", {"", encoder::sdk, 8, 4, 4}, "libstdc++.so.6"},
};

INSTANTIATE_TEST_SUITE_P(libraries, whole_file_test, testing::ValuesIn(whole_files),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
