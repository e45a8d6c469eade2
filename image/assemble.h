// The whole assembly: compress, link, check the memory map, write.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>

#include "image/link.h"

struct assembly_request {
    std::optional<std::filesystem::path> kernel;       // compress this kernel...
    std::optional<std::filesystem::path> payload;      // ...or link this stream as it is
    std::optional<std::filesystem::path> payload_out;  // the compressed kernel
    std::optional<std::filesystem::path> bin_out;      // the flat image
    std::optional<std::filesystem::path> elf_out;      // its ELF wrapper
    link_inputs link;
    std::optional<uint64_t> ram_size;
    // Links a header that mkimage refuses, to test how the loader takes it.
    bool allow_invalid_payload = false;
};

// What makes the request inconsistent (a missing input or output, an option
// that the chosen steps do not use, one file named for two outputs, an
// output that is one of the inputs); empty when it is sound.
std::string request_problem(const assembly_request& request);

// Checks the outputs and the link's inputs, runs the requested steps, prints
// what it built to `report`, and writes the outputs only when every check
// has passed. Throws image_error.
void assemble(const assembly_request& request, std::ostream& report);
