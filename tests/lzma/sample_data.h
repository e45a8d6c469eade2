// Inputs for round trips: synthetic data of known character and real
// big-endian MIPS code from the cross toolchain's runtime libraries.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

std::vector<uint8_t> sample_runs(size_t size);
std::vector<uint8_t> sample_random(size_t size, uint32_t seed);
// English text (the GPL, repeated as needed) or, without it, generated words.
std::vector<uint8_t> sample_text(size_t size);
// Reads a file whole; an empty limit means all of it. Throws with the path
// when it cannot be read.
std::vector<uint8_t> read_file(const std::string& path, size_t limit = 0);
// The cross packages' runtime libraries, by file name.
std::string mips_library(const char* name);
