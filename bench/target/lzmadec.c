/* Target benchmark program: LzmaDec 9.22 (the LZMA SDK's decoder as Debian
 * ships it) on the input block, decoding straight into the output, which is
 * its dictionary, as the loader does. Result: 0 when it finished without an
 * error having produced output_size bytes, else 1. */
#include <stdint.h>

#include "LzmaDec.h"
#include "bench/target/layout.h"

struct bench_input_words {
  uint32_t decode, lc, lp, pb, output_size, data_count;
};

void bench_main(const struct bench_input_words* input)
{
  if (input->decode == 0)
    return;
  CLzmaDec decoder;
  LzmaDec_Construct(&decoder);
  decoder.prop.lc = input->lc;
  decoder.prop.lp = input->lp;
  decoder.prop.pb = input->pb;
  decoder.prop.dicSize = input->output_size;
  decoder.probs = (CLzmaProb*)BENCH_PROBABILITIES;
  decoder.numProbs = 1846 + (0x300u << (input->lc + input->lp));
  decoder.dic = (Byte*)BENCH_OUTPUT;
  decoder.dicBufSize = input->output_size;
  LzmaDec_Init(&decoder);

  SizeT count = input->data_count;
  ELzmaStatus status;
  const SRes result = LzmaDec_DecodeToDic(&decoder, input->output_size, (const Byte*)(input + 1), &count,
                                          LZMA_FINISH_END, &status);
  *(volatile uint32_t*)BENCH_RESULT =
      result == SZ_OK && decoder.dicPos == input->output_size ? 0 : 1;
}
