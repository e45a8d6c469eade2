/*
 * Makes the byte buffers that the tests compress: runs, noise, text and file contents. The runs
 * and the noise depend only on their arguments, so a failing case can be repeated. The text comes
 * from a licence file through the same file reader, or from a fixed word list.
 */
#include "sample_data.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

std::vector<uint8_t> sample_runs(size_t size)
{
  std::vector<uint8_t> out;
  out.reserve(size);
  uint32_t run = 1;
  // Run lengths stay within 1..1000 and go 1, 4, 13, 40, 121, 364, 93 and so on, while the byte
  // value wraps from 255 to 0.
  for (uint8_t byte = 0; out.size() < size; ++byte, run = run * 3 % 1000 + 1)
    for (uint32_t i = 0; i < run && out.size() < size; ++i)
      out.push_back(byte);
  return out;
}

std::vector<uint8_t> sample_random(size_t size, uint32_t seed)
{
  std::vector<uint8_t> out(size);
  // An xorshift state of zero would stay zero, so the lowest bit is forced on. Seeds 2 and 3
  // therefore give the same bytes.
  uint32_t x = seed | 1;
  for (auto& b : out) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<uint8_t>(x >> 24);
  }
  return out;
}

std::vector<uint8_t> read_file(const std::string& path, size_t limit)
{
  std::ifstream in(path, std::ios::binary);
  if (!in)
    throw std::runtime_error(path + ": cannot open");
  std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (limit && data.size() > limit)
    data.resize(limit);
  return data;
}

std::vector<uint8_t> sample_text(size_t size)
{
  std::vector<uint8_t> text;
  std::ifstream probe("/usr/share/common-licenses/GPL-3");
  if (probe)
    text = read_file("/usr/share/common-licenses/GPL-3");
  // Also taken when the file opens but is empty; the repeating loop below would never end with an
  // empty text.
  if (text.empty()) {
    static const char* const words[] = {"the ", "kernel ", "loader ", "decodes ", "a ",
                                        "stream ", "of ", "bytes ", "into ", "memory.\n"};
    uint32_t x = 7;
    while (text.size() < 4096) {
      x = x * 1103515245u + 12345u;
      for (const char* w = words[(x >> 16) % 10]; *w; ++w)
        text.push_back(static_cast<uint8_t>(*w));
    }
  }
  std::vector<uint8_t> out;
  out.reserve(size);
  // The last copy is cut to fit: 4096 bytes of text fill 10000 as 4096, 4096 and 1808.
  while (out.size() < size)
    out.insert(out.end(), text.begin(), text.begin() + std::min(text.size(), size - out.size()));
  return out;
}

std::string mips_library(const char* name)
{
  return std::string("/usr/mips-linux-gnu/lib/") + name;
}
