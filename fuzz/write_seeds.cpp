// Writes the fuzzer's seed corpus: real streams from liblzma, the LZMA SDK
// encoder and the test-side symbol encoder, in the fuzzer's input layout.
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

#include "fuzz_input.h"
#include "reference_encoders.h"
#include "sample_data.h"
#include "symbol_encoder.h"

namespace {

// The seed's input, with the first salt that keeps its lc and lp.
bytes fuzz_input(uint32_t lc, uint32_t lp, uint32_t pb, size_t output_size, const bytes& data)
{
  // The properties byte packs three values in mixed radix: lc 3, lp 0, pb 2 gives 93, which
  // fuzz_parameters_of splits into 93 % 9 = 3, 93 / 9 % 5 = 0 and 93 / 45 = 2. Only 16 bits of the
  // output size are stored, so a seed may decode to at most 65535 bytes.
  bytes input = {static_cast<uint8_t>(lc + 9 * lp + 45 * pb), 0, 0,
                 static_cast<uint8_t>(output_size & 0xFF), static_cast<uint8_t>(output_size >> 8 & 0xFF)};
  input.insert(input.end(), data.begin(), data.end());
  // The salt is part of the hash, so each value draws again, with a chance of one in 2^(lc + lp):
  // lc 8 and lp 4 take about 4096 tries out of 65536. With lc and lp both 0 the first salt fits.
  for (uint32_t salt = 0; salt <= 0xFFFF; ++salt) {
    input[1] = static_cast<uint8_t>(salt);
    input[2] = static_cast<uint8_t>(salt >> 8);
    const fuzz_parameters p = fuzz_parameters_of(input.data(), input.size());
    if (p.lc == lc && p.lp == lp)
      return input;
  }
  throw std::runtime_error("no salt keeps lc " + std::to_string(lc) + ", lp " + std::to_string(lp));
}

void write_seed(const std::string& dir, const char* name, uint32_t lc, uint32_t lp, uint32_t pb,
                size_t output_size, const bytes& data)
{
  const std::string path = dir + "/" + name;
  const bytes input = fuzz_input(lc, lp, pb, output_size, data);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size()));
  if (!out)
    throw std::runtime_error(path + ": cannot write");
}

// One table row. The input is a function, so it is made only when main's loop calls it, inside the
// try block that reports exceptions.
struct seed {
  const char* name;
  uint32_t lc, lp, pb;
  std::function<bytes()> input;
  bytes (*encode)(const bytes&, uint32_t, uint32_t, uint32_t);
};

// This wrapper and the two below give the encoders one signature, so that a seed can hold any of
// them as a plain function pointer.
bytes liblzma(const bytes& in, uint32_t lc, uint32_t lp, uint32_t pb)
{
  return liblzma_raw_encode(in, lc, lp, pb);
}
bytes sdk(const bytes& in, uint32_t lc, uint32_t lp, uint32_t pb)
{
  return sdk_encode(in, lc, lp, pb, false);
}
bytes sdk_end_marker(const bytes& in, uint32_t lc, uint32_t lp, uint32_t pb)
{
  return sdk_encode(in, lc, lp, pb, true);
}

}  // namespace

int main(int argc, char** argv)
{
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  const seed seeds[] = {
      {"liblzma_text", 3, 0, 2, [] { return sample_text(3000); }, liblzma},
      {"liblzma_libc", 1, 2, 2, [] { return read_file(mips_library("libc.so.6"), 16384); }, liblzma},
      {"liblzma_runs", 0, 0, 0, [] { return sample_runs(20000); }, liblzma},
      {"liblzma_random", 0, 4, 0, [] { return sample_random(1000, 9); }, liblzma},
      {"sdk_libstdcxx", 8, 4, 4, [] { return read_file(mips_library("libstdc++.so.6"), 8192); }, sdk},
      {"sdk_text", 5, 3, 1, [] { return sample_text(2000); }, sdk},
      {"sdk_end_marker_text", 2, 2, 2, [] { return sample_text(1500); }, sdk_end_marker},
  };
  try {
    for (const seed& s : seeds) {
      bytes input = s.input();
      // The size stored is that of the uncompressed input, which is what the fuzz target passes on
      // as the output size.
      write_seed(dir, s.name, s.lc, s.lp, s.pb, input.size(), s.encode(input, s.lc, s.lp, s.pb));
    }
    // Every kind of symbol, repeated matches included, which real encoders
    // use rarely on short inputs.
    const uint32_t mixed[][3] = {{3, 0, 2}, {0, 0, 4}, {8, 4, 4}};
    for (const auto& p : mixed) {
      symbol_encoder e(p[0], p[1], p[2]);
      encode_mixed_symbols(e, 400, p[0] + p[2]);
      e.end_marker();
      // The values are single digits, so joining them stays unambiguous: lc 3, lp 0, pb 2 gives
      // symbols_302.
      std::string name = "symbols_" + std::to_string(p[0]) + std::to_string(p[1]) +
                         std::to_string(p[2]);
      // The 16 extra bytes put the declared output size past what e.output() holds, so the end
      // marker comes before the output is full.
      write_seed(dir, name.c_str(), p[0], p[1], p[2], e.output().size() + 16, e.finish());
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
    return 1;
  }
  return 0;
}
