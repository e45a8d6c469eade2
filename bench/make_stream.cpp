// Writes the benchmark stream: the given files concatenated and compressed
// by liblzma into an LZMA-alone stream with lc 1, lp 2, pb 2 and an 8 MiB
// dictionary, with the exact size in its header.
#include <cstdio>
#include <exception>
#include <fstream>

#include "reference_encoders.h"
#include "sample_data.h"

int main(int argc, char** argv)
{
  if (argc < 3 || std::string(argv[1]) == "--help") {
    std::fprintf(stderr, "usage: %s OUTPUT INPUT...\n", argv[0]);
    return argc < 3 ? 2 : 0;
  }
  try {
    bytes input;
    for (int i = 2; i < argc; ++i) {
      bytes part = read_file(argv[i]);
      input.insert(input.end(), part.begin(), part.end());
    }
    bytes stream = liblzma_alone_encode(input, 1, 2, 2, 8u << 20);
    std::ofstream out(argv[1], std::ios::binary);
    out.write(reinterpret_cast<const char*>(stream.data()), static_cast<std::streamsize>(stream.size()));
    out.close();
    if (!out) {
      std::fprintf(stderr, "%s: %s: cannot write\n", argv[0], argv[1]);
      return 1;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
    return 1;
  }
  return 0;
}
