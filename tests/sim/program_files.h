// The board test programs built by the target build, and their symbols.
#pragma once

#include <cstdint>
#include <string>

#include "sim/board.h"

std::string program_path(const std::string& file);

// Address of a global symbol of a program's ELF file (libelf).
uint32_t program_symbol(const std::string& elf_file, const std::string& name);

// A configuration that boots one program with the board's defaults.
board::board_config program_config(const std::string& file);
