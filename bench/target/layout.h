/* Memory layout of the target benchmark programs, shared by the programs and
 * the host driver that builds their input and reads their results.
 *
 * The flat image is the program followed, at the next 16-byte boundary, by
 * its input block: bench_input words, then the range-coded data. */
#ifndef TAVILEN_BENCH_LAYOUT_H
#define TAVILEN_BENCH_LAYOUT_H

#define BENCH_LOAD_ADDRESS   0x80100000  /* image placed and entered here */
#define BENCH_STACK_TOP      0x800FFFF0  /* below the image, growing down */
#define BENCH_OUTPUT         0x80800000  /* decoded bytes */
#define BENCH_PROBABILITIES  0x81800000  /* the decoder's probability area */
#define BENCH_RESULT         0x800FFFF8  /* word: the decoder's outcome */
#define BENCH_INPUT_ALIGN    16

#ifdef __cplusplus
#include <stdint.h>
/* Words at the start of the input block, big-endian. */
struct bench_input {
  uint32_t decode;      /* 0: return at once (the baseline run), 1: decode */
  uint32_t lc, lp, pb;
  uint32_t output_size;
  uint32_t data_count;  /* range-coded bytes following this block */
};
#endif

#endif
