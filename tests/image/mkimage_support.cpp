/*
 * Looks for the loader's two link inputs on disk and decodes LZMA-alone streams with liblzma.
 */
#include "mkimage_support.h"

#include <gtest/gtest.h>
#include <lzma.h>

bool loader_built() { return std::filesystem::exists(loader_script) && std::filesystem::exists(loader_archive); }

byte_buffer lzma_alone_decode(byte_view stream) {
    lzma_stream decoder = LZMA_STREAM_INIT;
    EXPECT_EQ(lzma_alone_decoder(&decoder, UINT64_MAX), LZMA_OK);
    // The buffer never grows: a kernel over 64 MiB misses LZMA_STREAM_END and fails the check
    // below.
    byte_buffer out(64 << 20);
    decoder.next_in = stream.data();
    decoder.avail_in = stream.size();
    decoder.next_out = out.data();
    decoder.avail_out = out.size();
    EXPECT_EQ(lzma_code(&decoder, LZMA_FINISH), LZMA_STREAM_END);
    out.resize(decoder.total_out);
    lzma_end(&decoder);
    return out;
}
