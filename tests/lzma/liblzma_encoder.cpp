/*
 * Compresses a whole buffer with liblzma, either to bare LZMA1 data or to an LZMA-alone stream.
 * Both ways start from the same preset with the caller's parameters put over it, and set up their
 * own encoder on a fresh stream. A shared helper then codes everything in one call and releases
 * the encoder.
 */
#include <lzma.h>

#include <stdexcept>
#include <string>

#include "reference_encoders.h"

namespace {

lzma_options_lzma options(uint32_t lc, uint32_t lp, uint32_t pb, uint32_t dictionary_size)
{
  lzma_options_lzma opt;
  if (lzma_lzma_preset(&opt, 6))
    throw std::runtime_error("liblzma: no preset 6");
  opt.lc = lc;
  opt.lp = lp;
  opt.pb = pb;
  opt.dict_size = dictionary_size;
  return opt;
}

bytes run(lzma_stream& strm, const bytes& input, const char* what)
{
  // lzma_code is called only once, so the buffer must hold the whole result, also for input that
  // does not shrink. If it were too small, the call would not return LZMA_STREAM_END and the
  // helper would throw.
  bytes out(input.size() + input.size() / 2 + 1024);
  strm.next_in = input.data();
  strm.avail_in = input.size();
  strm.next_out = out.data();
  strm.avail_out = out.size();
  lzma_ret ret = lzma_code(&strm, LZMA_FINISH);
  size_t produced = out.size() - strm.avail_out;
  // Released before the result is checked, so that the throw does not leak the encoder's memory.
  lzma_end(&strm);
  if (ret != LZMA_STREAM_END)
    throw std::runtime_error(std::string("liblzma ") + what + " failed: " + std::to_string(ret));
  out.resize(produced);
  return out;
}

}  // namespace

bytes liblzma_raw_encode(const bytes& input, uint32_t lc, uint32_t lp, uint32_t pb,
                         uint32_t dictionary_size)
{
  lzma_options_lzma opt = options(lc, lp, pb, dictionary_size);
  opt.ext_flags = 0;
  opt.ext_size_low = static_cast<uint32_t>(input.size());
  opt.ext_size_high = static_cast<uint32_t>(uint64_t(input.size()) >> 32);
  lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
  lzma_stream strm = LZMA_STREAM_INIT;
  if (lzma_raw_encoder(&strm, filters) != LZMA_OK)
    throw std::runtime_error("liblzma raw encoder: bad options");
  return run(strm, input, "raw encoder");
}

bytes liblzma_alone_encode(const bytes& input, uint32_t lc, uint32_t lp, uint32_t pb,
                           uint32_t dictionary_size)
{
  lzma_options_lzma opt = options(lc, lp, pb, dictionary_size);
  lzma_stream strm = LZMA_STREAM_INIT;
  if (lzma_alone_encoder(&strm, &opt) != LZMA_OK)
    throw std::runtime_error("liblzma alone encoder: bad options");
  bytes stream = run(strm, input, "alone encoder");
  uint64_t size = input.size();
  // Bytes 5 to 12 hold the size in little-endian order, after the properties byte and the
  // dictionary size. A size of 300 is stored as 0x2C, 0x01 and six zeros.
  for (int i = 0; i < 8; ++i)
    stream[5 + i] = static_cast<uint8_t>(size >> (8 * i));
  return stream;
}
