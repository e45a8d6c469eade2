/*
 * Runs LzmaDec straight into the output buffer, which serves as its dictionary, so dicPos at the
 * end is the count of bytes produced. The probabilities stay allocated between runs and are freed
 * with the object.
 */
#include "lzmadec_reference.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

void* sdk_alloc(void*, size_t size) { return std::malloc(size); }
void sdk_free(void*, void* address) { std::free(address); }
ISzAlloc sdk_allocator = {sdk_alloc, sdk_free};

}  // namespace

lzmadec_reference::lzmadec_reference() { LzmaDec_Construct(&decoder_); }

lzmadec_reference::~lzmadec_reference() { LzmaDec_FreeProbs(&decoder_, &sdk_allocator); }

lzmadec_verdict lzmadec_reference::run(uint32_t lc, uint32_t lp, uint32_t pb, const uint8_t* data,
                                       size_t count, uint32_t output_size)
{
  // For lc 3, lp 0, pb 2 the first byte is 3 + 0 + 90 = 93.
  const uint8_t properties[LZMA_PROPS_SIZE] = {static_cast<uint8_t>(lc + 9 * lp + 45 * pb), 0, 0, 0, 0};
  if (LzmaDec_AllocateProbs(&decoder_, properties, LZMA_PROPS_SIZE, &sdk_allocator) != SZ_OK)
    throw std::bad_alloc();
  // Must follow the allocation, which sets prop from the header bytes.
  decoder_.prop.dicSize = output_size;

  input_.assign(data, data + count);
  if (count != 0)
    input_[0] = 0;
  // The extra byte gives output size 0 a real buffer too.
  if (output_.size() < size_t{output_size} + 1)
    output_.resize(size_t{output_size} + 1);
  decoder_.dic = output_.data();
  decoder_.dicBufSize = output_size;
  LzmaDec_Init(&decoder_);

  SizeT consumed = count;
  ELzmaStatus status;
  const SRes result =
      LzmaDec_DecodeToDic(&decoder_, output_size, input_.data(), &consumed, LZMA_FINISH_END, &status);
  const bool success = result == SZ_OK && (status == LZMA_STATUS_MAYBE_FINISHED_WITHOUT_MARK ||
                                            status == LZMA_STATUS_FINISHED_WITH_MARK);
  return {success, decoder_.dicPos};
}
