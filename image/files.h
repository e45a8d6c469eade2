// Reading the inputs and writing the outputs: each output is written whole
// or not at all.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "image/bytes.h"

// The whole file; throws naming `path` when it cannot be read or holds more
// than `max_size` bytes (then `what` names the input, e.g. "kernel").
byte_buffer read_file(const std::filesystem::path& path, uint64_t max_size, const std::string& what);

struct output_file {
    std::filesystem::path path;
    byte_view bytes;
};

// Writes every file to a temporary name in its own directory, syncs it, and
// only then renames them all into place. On any error no output is left:
// neither a temporary file nor any of the outputs.
void write_files(const std::vector<output_file>& files);
