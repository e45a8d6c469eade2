// How a stream must end. LZMA-alone has no checksum: that the range coder
// ends at zero right after the last symbol, or after an end marker that
// follows it, is the only integrity check the format has. Damaged endings,
// sizes that do not match the data, and the one rule in which the loader
// deliberately differs from LzmaDec 9.22.
#include <gtest/gtest.h>

#include <string>

#include "differential_oracle.h"
#include "reference_encoders.h"
#include "sample_data.h"

namespace {

struct real_stream {
  uint32_t lc, lp, pb;
  bool end_marker;  // the encoder writes one after the data
  bytes input;
  bytes data;
};

real_stream make_stream(uint32_t lc, uint32_t lp, uint32_t pb, bool end_marker, bytes input,
                        bytes (*encode)(const bytes&, uint32_t, uint32_t, uint32_t))
{
  bytes data = encode(input, lc, lp, pb);
  return {lc, lp, pb, end_marker, std::move(input), std::move(data)};
}

bytes liblzma_raw(const bytes& in, uint32_t lc, uint32_t lp, uint32_t pb)
{
  return liblzma_raw_encode(in, lc, lp, pb);
}
bytes liblzma_alone(const bytes& in, uint32_t lc, uint32_t lp, uint32_t pb)
{
  const bytes stream = liblzma_alone_encode(in, lc, lp, pb);
  return bytes(stream.begin() + lzma_alone_header_size, stream.end());
}
bytes sdk_end_marker(const bytes& in, uint32_t lc, uint32_t lp, uint32_t pb)
{
  return sdk_encode(in, lc, lp, pb, true);
}

const std::vector<real_stream>& real_streams()
{
  static const std::vector<real_stream> streams = {
      make_stream(1, 2, 2, false, read_file(mips_library("libc.so.6"), 65536), liblzma_raw),
      make_stream(3, 0, 2, true, sample_text(20000), liblzma_alone),
      make_stream(2, 2, 2, true, sample_text(20000), sdk_end_marker),
  };
  return streams;
}

class stream_end : public testing::TestWithParam<size_t> {};

// A bit flipped anywhere in the last 16 bytes is a data error, or it lies
// where no decoder reads and the output is intact: never a different output
// called a success. LzmaDec agrees on every flip.
TEST_P(stream_end, flipped_bits_in_the_last_bytes)
{
  const real_stream& s = real_streams()[GetParam()];
  const uint32_t size = static_cast<uint32_t>(s.input.size());
  differential_oracle oracle;
  for (size_t offset = s.data.size() - 16; offset < s.data.size(); ++offset)
    for (int bit = 0; bit < 8; ++bit) {
      SCOPED_TRACE("byte " + std::to_string(offset) + " of " + std::to_string(s.data.size()) + ", bit " +
                   std::to_string(bit));
      bytes damaged = s.data;
      damaged[offset] ^= static_cast<uint8_t>(1u << bit);
      ASSERT_EQ(oracle.check(s.lc, s.lp, s.pb, damaged.data(), damaged.size(), size), "");
      if (oracle.loader_outcome() == lzma_success) {
        ASSERT_TRUE(std::equal(s.input.begin(), s.input.end(), oracle.loader_output()));
      }
    }
}

// The header's size must be the exact count of bytes coded: one short is a
// data error, and so is one more, unless an end marker ends the data there.
TEST_P(stream_end, size_must_match_the_data)
{
  const real_stream& s = real_streams()[GetParam()];
  const uint32_t size = static_cast<uint32_t>(s.input.size());
  differential_oracle oracle;
  struct {
    uint32_t output_size;
    lzma_outcome outcome;
  } const cases[] = {
      {size, lzma_success},
      {size - 1, lzma_data_error},
      {size + 1, s.end_marker ? lzma_success : lzma_data_error},
      {size / 2, lzma_data_error},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("output size " + std::to_string(c.output_size) + " for " + std::to_string(size) + " bytes");
    ASSERT_EQ(oracle.check(s.lc, s.lp, s.pb, s.data.data(), s.data.size(), c.output_size), "");
    EXPECT_EQ(oracle.loader_outcome(), c.outcome);
  }
}

// By index into real_streams(), which the names must not make.
const char* const real_stream_names[] = {"liblzma_libc_code", "liblzma_alone_text_end_marker",
                                         "sdk_text_end_marker"};

INSTANTIATE_TEST_SUITE_P(real_streams, stream_end, testing::Range<size_t>(0, 3),
                         [](const auto& info) { return std::string(real_stream_names[info.param]); });

// All-zero data keeps code at 0: it is the valid coding of zero bytes as
// literals, so it decodes wherever it holds enough bytes for the size, in
// any LZMA decoder, and is a data error where it does not.
TEST(zero_data, decodes_to_zeros_when_long_enough)
{
  differential_oracle oracle;
  const bytes zeros(392, 0);
  ASSERT_EQ(oracle.check(1, 2, 2, zeros.data(), zeros.size(), 604), "");
  ASSERT_EQ(oracle.loader_outcome(), lzma_success);
  EXPECT_TRUE(std::all_of(oracle.loader_output(), oracle.loader_output() + 604, [](uint8_t b) { return b == 0; }));

  ASSERT_EQ(oracle.check(1, 2, 2, zeros.data(), 12, 604), "");
  EXPECT_EQ(oracle.loader_outcome(), lzma_data_error);
}

// A stream found by differential fuzzing (lc 0, lp 0, pb 0, size 147,155,
// the 13-byte header then 261 data bytes): its damaged data drives code to
// range + 2^31 or above before a direct bit. The loader then decodes a 1
// (code >= range), LzmaDec a 0 (the sign of code - range), and from offset
// 144,983 on the two write different bytes. LzmaDec ends cleanly at the
// size; the loader's range coder does not, and it reports a data error.
// The oracle tells this apart through the loader's decoder built with
// LzmaDec's rule.
const char direct_bit_stream[] =
    "0000002000d33e020000000000003c28c90a361b8a296d35e8894d1e66b38a860e2f0ee53480f3eb9f1e8ff89e54"
    "605caa225376204846ff28782424604669020b7648e5d983951147e61cd8c1e8c9eaf2283c8f195dddf75ec7f835"
    "d8b471b797bf0d564f6a9f6f84ce98631179d6e847f8489d45ac5fcb6888f2e6077f9d744dc82dfae723d9e29f7c"
    "b8e4de1e424cbd5ac3547332cabc7378027af3be3609cf9e8f0d7911922145663026b0f4881f0c8be9616b14a8e2"
    "116c76349cbc7187339b270df7a41c22aca2e4d783ff63bb3028e7137cbfe89cf5861bed938fcd6ca9142ebc9732"
    "04bd151bee73e47b84f03d40435a535c3a503200735700b0da63b6c207b5291ef0d4079264e199ff00000000";

bytes from_hex(const char* hex)
{
  bytes out;
  for (; hex[0] != '\0' && hex[1] != '\0'; hex += 2)
    out.push_back(static_cast<uint8_t>(std::stoi(std::string(hex, 2), nullptr, 16)));
  return out;
}

TEST(direct_bit_rule, code_far_above_range)
{
  const bytes stream = from_hex(direct_bit_stream);
  ASSERT_EQ(stream.size(), 274u);
  const uint32_t size = 147155;
  differential_oracle oracle;
  ASSERT_EQ(oracle.check(0, 0, 0, stream.data() + lzma_alone_header_size,
                         stream.size() - lzma_alone_header_size, size),
            "");
  EXPECT_TRUE(oracle.direct_bit_differed());
  EXPECT_EQ(oracle.loader_outcome(), lzma_data_error);
  ASSERT_TRUE(oracle.reference().success);
  ASSERT_EQ(oracle.reference().produced, size);
  size_t first = 0;
  while (first < size && oracle.loader_output()[first] == oracle.reference_output()[first])
    ++first;
  EXPECT_EQ(first, 144983u);
}

}  // namespace
