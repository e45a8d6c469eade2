/*
 * Compresses a buffer with the LZMA SDK's one-call encoder, which gets its memory through a small
 * malloc-based allocator. The caller's parameters replace those of level 6. The properties go to a
 * separate header that is only checked, so the result is the range-coded data alone.
 */
#include <lzma/LzmaEnc.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "reference_encoders.h"

namespace {

void* sdk_alloc(void*, size_t size) { return size ? std::malloc(size) : nullptr; }
void sdk_free(void*, void* address) { std::free(address); }
ISzAlloc sdk_allocator = {sdk_alloc, sdk_free};

}  // namespace

bytes sdk_encode(const bytes& input, uint32_t lc, uint32_t lp, uint32_t pb, bool end_marker,
                 uint32_t dictionary_size)
{
  CLzmaEncProps props;
  LzmaEncProps_Init(&props);
  props.level = 6;
  props.dictSize = dictionary_size;
  props.lc = static_cast<int>(lc);
  props.lp = static_cast<int>(lp);
  props.pb = static_cast<int>(pb);
  // Keeps the encoder from starting a match finder thread.
  props.numThreads = 1;
  bytes out(input.size() + input.size() / 2 + 1024);
  // Holds the room available before the call and the bytes written after it.
  SizeT out_size = out.size();
  Byte header[LZMA_PROPS_SIZE];
  SizeT header_size = sizeof header;
  SRes res = LzmaEncode(out.data(), &out_size, input.data(), input.size(), &props, header,
                        &header_size, end_marker ? 1 : 0, nullptr, &sdk_allocator, &sdk_allocator);
  if (res != SZ_OK)
    throw std::runtime_error("LZMA SDK encoder failed: " + std::to_string(res));
  // For lc 8, lp 4, pb 4 the byte is 8 + 36 + 180 = 224.
  if (header[0] != lc + 9 * lp + 45 * pb)
    throw std::runtime_error("LZMA SDK encoder wrote another properties byte");
  out.resize(out_size);
  return out;
}
