// Target benchmark program: the loader's own decoder on the input block.
#include "bench/target/layout.h"
#include "loader/lzma_decode.h"

extern "C" void bench_main(const bench_input* input)
{
  if (input->decode == 0)
    return;
  const lzma_outcome outcome =
      lzma_decode(reinterpret_cast<uint32_t*>(BENCH_PROBABILITIES), input->lc, input->lp, input->pb,
                  reinterpret_cast<const uint8_t*>(input + 1), input->data_count,
                  reinterpret_cast<uint8_t*>(BENCH_OUTPUT), input->output_size);
  *reinterpret_cast<volatile uint32_t*>(BENCH_RESULT) = outcome;
}
