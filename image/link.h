// Links the loader around a payload with the cross tools.
#pragma once

#include <filesystem>
#include <string>

#include "image/bytes.h"

struct link_inputs {
    std::string tool_prefix;               // e.g. "mips-linux-gnu-"
    std::filesystem::path script;          // the loader's linker script
    std::filesystem::path archive;         // the loader's objects
};

// Throws unless the script and the archive are regular files.
void check_link_inputs(const link_inputs& inputs);

// The linked ELF file. The payload becomes section .payload of an object of
// its own, the last input of the link. Works in a private temporary
// directory, removed on return and on an interrupt (which also kills the
// tool that is running); the tools run without a shell.
byte_buffer link_loader(byte_view payload, const link_inputs& inputs);
