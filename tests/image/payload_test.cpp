// The compressed payload: its header, its round trip through two independent
// decoders, its end without a marker, and the header checks.
#include "image/payload.h"

#include <gtest/gtest.h>
#include <lzma.h>

#include <string>

#include "image/error.h"
#include "test_support.h"

extern "C" {
#include "LzmaDec.h"
}

namespace {

// LzmaDec gets its memory through this pair. The first parameter is the allocator object itself,
// left unnamed because malloc and free need no state from it.
void* sdk_alloc(void*, size_t size) { return malloc(size); }
void sdk_free(void*, void* address) { free(address); }
ISzAlloc sdk_allocator = {sdk_alloc, sdk_free};

// One kernel to compress. The name becomes part of the test's name, while size and kind are all
// that sample_kernel needs to rebuild the same bytes in each test.
struct compress_case {
    const char* name;
    size_t size;
    sample_kind kind;
};

void PrintTo(const compress_case& c, std::ostream* out) { *out << c.name; }

// 1 byte is the smallest kernel; the others cross the range coder's and the
// match finder's small-input paths and reach a size where matches span
// far back in the dictionary.
const compress_case compress_cases[] = {
    {"one_byte", 1, sample_kind::random},
    {"one_zero_byte", 1, sample_kind::zeros},
    {"thirty_three_bytes", 33, sample_kind::code_like},
    {"zeros_64k", 65536, sample_kind::zeros},
    {"random_100k", 100000, sample_kind::random},
    {"code_like_3m", 3 << 20, sample_kind::code_like},
};

class compressed_kernel : public testing::TestWithParam<compress_case> {};

TEST_P(compressed_kernel, header_holds_the_settings_and_the_exact_size) {
    const byte_buffer kernel = sample_kernel(GetParam().size, GetParam().kind);
    const byte_buffer payload = compress_kernel(kernel);
    // This has to stop the test on failure: the comparison below copies 13 bytes from the start
    // and would run past a shorter payload.
    ASSERT_GE(payload.size(), 13u);
    const uint64_t size = kernel.size();
    // One properties byte, the dictionary size in four little-endian bytes (00 00 80 00 is
    // 0x00800000, 8 MiB), then the size in eight. The 3 MiB kernel, 0x300000, gives 00 00 30 00
    // and four zeros; the upper half is constant because no case reaches 4 GiB.
    const byte_buffer header = {0x6D, 0x00, 0x00, 0x80, 0x00,
                                static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8),
                                static_cast<uint8_t>(size >> 16), static_cast<uint8_t>(size >> 24),
                                0, 0, 0, 0};
    EXPECT_EQ(byte_buffer(payload.begin(), payload.begin() + 13), header);
}

TEST_P(compressed_kernel, liblzma_decodes_it_back_to_the_kernel) {
    const byte_buffer kernel = sample_kernel(GetParam().size, GetParam().kind);
    const byte_buffer payload = compress_kernel(kernel);
    lzma_stream stream = LZMA_STREAM_INIT;
    // UINT64_MAX lifts the memory limit, so the decoder cannot refuse the stream for its
    // dictionary size.
    ASSERT_EQ(lzma_alone_decoder(&stream, UINT64_MAX), LZMA_OK);
    // The spare byte leaves room for a stream that decodes to more than the kernel, which
    // total_out then shows. The 0xEE fill keeps unwritten bytes from passing for those of an
    // all-zero kernel.
    byte_buffer decoded(kernel.size() + 1, 0xEE);
    stream.next_in = payload.data();
    stream.avail_in = payload.size();
    stream.next_out = decoded.data();
    stream.avail_out = decoded.size();
    // All the input and all the output space are there from the start, so one call must reach the
    // end of the stream.
    const lzma_ret ret = lzma_code(&stream, LZMA_FINISH);
    // Frees the decoder's internal state on every outcome, ahead of the checks. It leaves the
    // counters in the stream structure alone, so they can still be read below.
    lzma_end(&stream);
    EXPECT_EQ(ret, LZMA_STREAM_END);
    EXPECT_EQ(stream.avail_in, 0u) << "bytes after the end of the stream";
    EXPECT_EQ(stream.total_out, kernel.size());
    // Drops the spare byte, since vectors of different lengths never compare equal.
    decoded.resize(kernel.size());
    EXPECT_TRUE(decoded == kernel);
}

// The SDK decoder, told the exact output size, tells a stream that ends with
// the range coder's flush from one that carries an end marker, and shows
// whether any input is left over.
TEST_P(compressed_kernel, ends_with_the_final_flush_and_no_end_marker) {
    const byte_buffer kernel = sample_kernel(GetParam().size, GetParam().kind);
    const byte_buffer payload = compress_kernel(kernel);
    byte_buffer decoded(kernel.size());
    // Both sizes go in as capacities and come back as the amounts written and consumed, which the
    // checks below rely on.
    SizeT out_size = decoded.size();
    SizeT in_size = payload.size() - 13;
    ELzmaStatus status;
    // The SDK takes the header in pieces: the first 5 bytes as its properties, and the size
    // through out_size instead of the 8 bytes that follow. LZMA_FINISH_END demands that the stream
    // can end exactly where the output is full.
    const SRes result = LzmaDecode(decoded.data(), &out_size, payload.data() + 13, &in_size, payload.data(), 5,
                                   LZMA_FINISH_END, &status, &sdk_allocator);
    ASSERT_EQ(result, SZ_OK);
    // An end marker would give LZMA_STATUS_FINISHED_WITH_MARK instead, so this status is what
    // proves that none was written.
    EXPECT_EQ(status, LZMA_STATUS_MAYBE_FINISHED_WITHOUT_MARK);
    EXPECT_EQ(in_size, payload.size() - 13) << "the stream has bytes past its final flush";
    EXPECT_EQ(out_size, kernel.size());
    EXPECT_TRUE(decoded == kernel);
}

// Compresses one buffer twice, so state left over from the first call, or bytes that were never
// set, would show as a difference.
TEST_P(compressed_kernel, is_the_same_bytes_every_time) {
    const byte_buffer kernel = sample_kernel(GetParam().size, GetParam().kind);
    EXPECT_TRUE(compress_kernel(kernel) == compress_kernel(kernel));
}

INSTANTIATE_TEST_SUITE_P(kernels, compressed_kernel, testing::ValuesIn(compress_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A header and the verdict expected for it. The problem text is only a part of the message that
// must appear, so a case can pin the reason without spelling out the whole sentence.
struct header_case {
    const char* name;
    uint8_t properties;
    uint64_t uncompressed_size;
    const char* problem;  // nullptr: sound
};

void PrintTo(const header_case& c, std::ostream* out) { *out << c.name; }

const char refused_at_boot[] = "; the loader refuses it at boot";

// The limits are tried from both sides. Properties 224 is 8 + 9 * (4 + 5 * 4), the largest lc, lp
// and pb together, and 225 would need a pb of 5. Size 0x017A0000 is 24772608, the whole kernel
// region, and one byte more no longer fits.
const header_case header_cases[] = {
    {"usual", 0x6D, 15926485, nullptr},
    {"properties_0", 0, 1, nullptr},
    {"properties_224_largest_valid", 224, 1, nullptr},
    {"properties_225", 225, 1, refused_at_boot},
    {"properties_255", 255, 1, refused_at_boot},
    {"size_0", 0x6D, 0, refused_at_boot},
    {"size_at_the_limit", 0x6D, 0x017A0000, nullptr},
    {"size_one_past_the_limit", 0x6D, 0x017A0001, refused_at_boot},
    // The loader reads only the low word: 1 here, which it would take.
    {"high_size_word_set", 0x6D, 0x100000001ull,
     "is 4 GiB or more, far beyond the 24772608-byte kernel region; the loader would read only its low 32 bits (1)"},
    {"high_size_word_set_low_word_0", 0x6D, 0x100000000ull, refused_at_boot},
    {"size_unknown", 0x6D, UINT64_MAX, "the header gives no uncompressed size"},
};

class payload_header_check : public testing::TestWithParam<header_case> {};

TEST_P(payload_header_check, refuses_what_the_loader_refuses_or_misreads) {
    const header_case& c = GetParam();
    // The four bytes of the dictionary size all differ, so reading them in the wrong order cannot
    // go unnoticed. No data follows, as only the header is examined.
    const byte_buffer stream = lzma_alone_stream(c.properties, 0x12345678, c.uncompressed_size);
    // Parsing must succeed even for the headers that are refused: it only extracts the fields, and
    // payload_header_problem judges them afterwards.
    const payload_header header = parse_payload_header(stream, "stream");
    EXPECT_EQ(header.properties, c.properties);
    EXPECT_EQ(header.dictionary_size, 0x12345678u);
    EXPECT_EQ(header.uncompressed_size, c.uncompressed_size);
    const std::string problem = payload_header_problem(header);
    // An empty string means a sound header, so a sound case fails on any message and a refused one
    // fails on silence.
    EXPECT_EQ(problem.empty(), c.problem == nullptr) << problem;
    if (c.problem) {
        EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
    }
}

INSTANTIATE_TEST_SUITE_P(headers, payload_header_check, testing::ValuesIn(header_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(payload_header, properties_split_into_lc_lp_pb) {
    struct split {
        uint8_t properties;
        unsigned lc, lp, pb;
    };
    // The byte is lc + 9 * (lp + 5 * pb). For 0x6D, or 109: 109 % 9 gives lc 1 and 109 / 9 gives
    // 12, then 12 % 5 gives lp 2 and 12 / 5 gives pb 2. Values 44 and 89 are the last before pb
    // steps up, from 0 to 1 and from 1 to 2.
    for (const split& s : {split{0x6D, 1, 2, 2}, split{0x5D, 3, 0, 2}, split{0, 0, 0, 0}, split{224, 8, 4, 4},
                           split{44, 8, 4, 0}, split{89, 8, 4, 1}}) {
        const payload_header header{s.properties, 0, 1};
        EXPECT_EQ(header.lc(), s.lc) << int{s.properties};
        EXPECT_EQ(header.lp(), s.lp) << int{s.properties};
        EXPECT_EQ(header.pb(), s.pb) << int{s.properties};
    }
}

TEST(payload_header, shorter_than_13_bytes_is_refused) {
    // With no data the stream is 1 + 4 + 8 = 13 bytes, the shortest that parses, so cutting off a
    // single byte tests the exact boundary.
    const byte_buffer stream = lzma_alone_stream(0x6D, 0, 1);
    EXPECT_NO_THROW(parse_payload_header(stream, "stream"));
    // Caught by hand because the message matters too: it must start with the name passed in and
    // give the actual length.
    try {
        parse_payload_header(byte_view(stream).first(12), "short.lzma");
        FAIL() << "a 12-byte payload was accepted";
    } catch (const image_error& error) {
        EXPECT_EQ(std::string(error.what()), "short.lzma: payload is 12 bytes, shorter than its 13-byte header");
    }
}

// The upper limit is the same 0x017A0000 bytes as in the header cases above, and it is inclusive.
TEST(kernel_size, must_lie_between_1_and_the_room_below_the_link_address) {
    EXPECT_THROW(check_kernel_size(0, "k"), image_error);
    EXPECT_NO_THROW(check_kernel_size(1, "k"));
    EXPECT_NO_THROW(check_kernel_size(24772608, "k"));
    EXPECT_THROW(check_kernel_size(24772609, "k"), image_error);
}

}  // namespace
