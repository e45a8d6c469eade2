// Numbers on the command lines of the host tools: decimal, or hexadecimal
// after "0x" or "0X", optionally followed by a binary suffix. No sign, no
// white space and no octal: "010" is ten.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// Which suffixes a number may carry: none, or K (2^10), M (2^20) and G (2^30).
enum class number_suffixes { none, binary };

// The value of text, or nothing when text is not such a number or its value
// (with its suffix applied) exceeds max.
std::optional<uint64_t> parse_cli_number(std::string_view text, uint64_t max,
                                         number_suffixes suffixes = number_suffixes::none);
