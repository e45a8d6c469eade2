// LzmaDec 9.22 (Debian's lzma-dev) as the reference verdict on the range-coded
// data of a payload, set up to judge what the loader's decoder judges: the
// output of output_size bytes is its own dictionary (dictionary size =
// output size, whatever the header says), decoding must finish there
// (LZMA_FINISH_END), and the first data byte, which the loader never
// examines, is taken as 0. Success is SZ_OK with the stream finished
// without an end marker at the output size, or with one at or before it.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "LzmaDec.h"

struct lzmadec_verdict {
  bool success;
  size_t produced;  // bytes in the dictionary when it stopped
};

// Keeps its state and buffers from one run to the next.
class lzmadec_reference {
 public:
  lzmadec_reference();
  ~lzmadec_reference();
  lzmadec_reference(const lzmadec_reference&) = delete;
  lzmadec_reference& operator=(const lzmadec_reference&) = delete;

  lzmadec_verdict run(uint32_t lc, uint32_t lp, uint32_t pb, const uint8_t* data, size_t count,
                      uint32_t output_size);
  // The dictionary of the last run: its first `produced` bytes are the output.
  const uint8_t* output() const { return output_.data(); }

 private:
  CLzmaDec decoder_;
  std::vector<uint8_t> input_;
  std::vector<uint8_t> output_;
};
