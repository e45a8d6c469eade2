// Host benchmark of the loader's LZMA decoder against liblzma and LzmaDec
// 9.22 on one LZMA-alone stream.
//   host_bench speed STREAM        MB/s of each decoder (best of several runs)
//   host_bench once DECODER STREAM one decode, for counting instructions: the
//                                  work lies inside bench_decode_DECODER
#include <lzma.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "loader/lzma_decode.h"
#include "sample_data.h"
#include "start/memory_map.h"

extern "C" {
#include <lzma/LzmaDec.h>
}

namespace {

using bytes = std::vector<uint8_t>;

// One parsed input, shared by the three decoders. The probability area is allocated once here, so
// no allocation of it falls inside bench_decode_tavilen; the other two decoders leave `area` alone
// and obtain their own state.
struct stream {
  bytes data;  // the whole LZMA-alone stream
  uint32_t properties;
  uint32_t size;
  std::vector<uint32_t> area;  // this decoder's probability area
};

stream read_stream(const std::string& path)
{
  // The size starts at 0 because its bytes are ORed in below.
  stream s{read_file(path), 0, 0, {}};
  if (s.data.size() < 13)
    throw std::runtime_error(path + ": shorter than an LZMA-alone header");
  s.properties = s.data[0];
  // The byte packs (pb * 5 + lp) * 9 + lc with lc up to 8 and lp and pb up to 4, so 224 is the
  // largest valid value.
  if (s.properties >= 225)
    throw std::runtime_error(path + ": invalid properties byte");
  // The size follows the properties byte and the four dictionary size bytes, least significant
  // byte first: 00 00 10 00 gives 0x100000, or 1 MiB.
  for (int i = 0; i < 4; ++i)
    s.size |= uint32_t(s.data[5 + i]) << (8 * i);
  // A header of unknown size holds eight 0xFF bytes and is refused here too, since each decoder
  // needs the exact output size.
  for (int i = 4; i < 8; ++i)
    if (s.data[5 + i] != 0)
      throw std::runtime_error(path + ": no exact size below 4 GiB in the header");
  // The area grows with lc + lp. Properties 109 give lc 109 % 9 = 1 and lp 109 / 9 % 5 = 2, so the
  // macro gets 3.
  s.area.resize(PROBABILITY_WORDS(s.properties % 9 + s.properties / 9 % 5));
  return s;
}

// The SDK passes the allocator itself as first argument; malloc and free need no such context.
void* sdk_alloc(void*, size_t size) { return std::malloc(size); }
void sdk_free(void*, void* address) { std::free(address); }
ISzAlloc sdk_allocator = {sdk_alloc, sdk_free};

}  // namespace

// One decode each; noinline so that an instruction count can be limited to
// them. Each returns true on success.
extern "C" [[gnu::noinline]] bool bench_decode_tavilen(stream& s, uint8_t* out)
{
  uint32_t lc = s.properties % 9, lp = s.properties / 9 % 5, pb = s.properties / 45;
  // This decoder takes raw range-coded bytes, so the 13 header bytes are skipped and their
  // contents passed as arguments.
  return lzma_decode(s.area.data(), lc, lp, pb, s.data.data() + 13,
                     static_cast<uint32_t>(s.data.size() - 13), out, s.size) == lzma_success;
}

extern "C" [[gnu::noinline]] bool bench_decode_liblzma(stream& s, uint8_t* out)
{
  lzma_stream strm = LZMA_STREAM_INIT;
  // UINT64_MAX lifts the memory limit. The header is parsed by liblzma itself, so input starts at
  // byte 0, and its setup counts as part of the decode.
  if (lzma_alone_decoder(&strm, UINT64_MAX) != LZMA_OK)
    return false;
  strm.next_in = s.data.data();
  strm.avail_in = s.data.size();
  strm.next_out = out;
  strm.avail_out = s.size;
  lzma_ret ret = lzma_code(&strm, LZMA_FINISH);
  // LZMA_OK is accepted as well because the output may be full before the end of the stream is
  // reported; the full buffer is what decides.
  bool ok = (ret == LZMA_STREAM_END || ret == LZMA_OK) && strm.avail_out == 0;
  lzma_end(&strm);
  return ok;
}

extern "C" [[gnu::noinline]] bool bench_decode_lzmadec(stream& s, uint8_t* out)
{
  SizeT out_size = s.size;
  SizeT in_size = s.data.size() - LZMA_PROPS_SIZE - 8;
  ELzmaStatus status;
  // Both sizes are in-out: capacity on entry, bytes used or produced on return. LZMA_FINISH_ANY
  // lets decoding stop at the output limit without an end marker, so the produced size is checked
  // separately.
  SRes res = LzmaDecode(out, &out_size, s.data.data() + LZMA_PROPS_SIZE + 8, &in_size,
                        s.data.data(), LZMA_PROPS_SIZE, LZMA_FINISH_ANY, &status, &sdk_allocator);
  return res == SZ_OK && out_size == s.size;
}

namespace {

struct decoder {
  const char* name;
  bool (*decode)(stream&, uint8_t*);
};

// The first entry supplies the reference output in speed(), and the names are those the "once"
// mode accepts.
const decoder decoders[] = {
    {"tavilen", bench_decode_tavilen},
    {"liblzma", bench_decode_liblzma},
    {"lzmadec", bench_decode_lzmadec},
};

const decoder& find_decoder(const std::string& name)
{
  for (const decoder& d : decoders)
    if (name == d.name)
      return d;
  throw std::runtime_error("unknown decoder: " + name);
}

int speed(stream& s)
{
  bytes reference;
  for (const decoder& d : decoders) {
    bytes out(s.size);
    double best = 1e30;
    // The fastest of seven runs is kept, as other load on the host can only lengthen a run.
    // Allocating the buffer and comparing the output stay outside the timed span.
    for (int run = 0; run < 7; ++run) {
      auto start = std::chrono::steady_clock::now();
      bool ok = d.decode(s, out.data());
      std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
      if (!ok)
        throw std::runtime_error(std::string(d.name) + ": decoding failed");
      best = std::min(best, took.count());
    }
    // An empty reference marks the first decoder. With a stream size of 0 it stays empty, and
    // there is nothing to compare.
    if (reference.empty())
      reference = out;
    else if (out != reference)
      throw std::runtime_error(std::string(d.name) + ": output differs from the first decoder's");
    // MB means 10^6 bytes: 8,000,000 bytes in 0.1 s print as 80.0.
    std::printf("%s %.1f\n", d.name, s.size / best / 1e6);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv)
{
  try {
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "speed" && argc == 3)
    {
      stream s = read_stream(argv[2]);
      return speed(s);
    }
    if (mode == "once" && argc == 4) {
      // The name is looked up first, so an unknown decoder fails before the stream is read.
      const decoder& d = find_decoder(argv[2]);
      stream s = read_stream(argv[3]);
      bytes out(s.size);
      if (!d.decode(s, out.data()))
        throw std::runtime_error(std::string(d.name) + ": decoding failed");
      std::printf("%u\n", s.size);
      return 0;
    }
    std::fprintf(mode == "--help" ? stdout : stderr,
                 "usage: %s speed STREAM\n"
                 "       %s once tavilen|liblzma|lzmadec STREAM\n",
                 argv[0], argv[0]);
    return mode == "--help" ? 0 : 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
    return 1;
  }
}
