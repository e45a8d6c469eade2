// Numbers on the tools' command lines: decimal or 0x-hexadecimal, never
// octal, no sign or white space, suffixes only where allowed, no wrap-around.
#include <gtest/gtest.h>

#include <optional>

#include "cli/number.h"

namespace {

struct number_case {
    const char* text;
    uint64_t max;
    number_suffixes suffixes;
    std::optional<uint64_t> value;
};

constexpr auto plain = number_suffixes::none;
constexpr auto binary = number_suffixes::binary;
constexpr uint64_t u32 = 0xFFFFFFFFu;
constexpr uint64_t u64 = UINT64_MAX;

const number_case cases[] = {
    {"0", u32, plain, 0},
    {"42", u32, plain, 42},
    {"010", u32, plain, 10},  // leading zeros stay decimal
    {"08", u32, plain, 8},
    {"0x10", u32, plain, 16},
    {"0XfF", u32, plain, 255},
    {"4294967295", u32, plain, u32},
    {"4294967296", u32, plain, std::nullopt},
    {"0xFFFFFFFF", u32, plain, u32},
    {"0x100000000", u32, plain, std::nullopt},
    {"18446744073709551615", u64, plain, u64},
    {"18446744073709551616", u64, plain, std::nullopt},
    {"99999999999999999999999", u64, plain, std::nullopt},
    {"255", 0xFF, plain, 255},
    {"256", 0xFF, plain, std::nullopt},
    {"5", 0, plain, std::nullopt},
    {"", u32, plain, std::nullopt},
    {"0x", u32, plain, std::nullopt},
    {"-1", u64, plain, std::nullopt},
    {" -1", u64, plain, std::nullopt},
    {"+1", u32, plain, std::nullopt},
    {" 1", u32, plain, std::nullopt},
    {"1 ", u32, plain, std::nullopt},
    {"1.5", u32, plain, std::nullopt},
    {"0x1g", u32, plain, std::nullopt},
    {"12a", u32, plain, std::nullopt},
    {"1K", u32, plain, std::nullopt},  // suffix not allowed here
    {"1K", u32, binary, 1024},
    {"030M", u64, binary, 30ull << 20},
    {"0x10M", u64, binary, 16ull << 20},
    {"2G", u64, binary, 2ull << 30},
    {"3G", u32, binary, u32 + 1 - (1ull << 30)},
    {"4G", u32, binary, std::nullopt},
    {"K", u64, binary, std::nullopt},
    {"1k", u64, binary, std::nullopt},
    {"1KK", u64, binary, std::nullopt},
    {"1 M", u64, binary, std::nullopt},
    {"-1M", u64, binary, std::nullopt},
    {"17179869183G", u64, binary, 17179869183ull << 30},
    {"17179869184G", u64, binary, std::nullopt},  // 2^64 after the shift
};

}  // namespace

TEST(CliNumber, AcceptsDecimalAndHexadecimalOnly)
{
    for (const number_case& c : cases) {
        EXPECT_EQ(parse_cli_number(c.text, c.max, c.suffixes), c.value)
            << "'" << c.text << "' max " << c.max << (c.suffixes == binary ? " with suffixes" : "");
    }
}
