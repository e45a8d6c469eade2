/*
 * Turns a command-line word into a bounded integer: the suffix is cut from the end, the 0x prefix
 * from the front, and what remains must be digits of the chosen base.
 */
#include "cli/number.h"

namespace {

int digit_value(char c, unsigned base)
{
    int value;
    if (c >= '0' && c <= '9')
        value = c - '0';
    else if (c >= 'a' && c <= 'f')
        value = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        value = c - 'A' + 10;
    else
        return -1;
    return static_cast<unsigned>(value) < base ? value : -1;
}

}  // namespace

std::optional<uint64_t> parse_cli_number(std::string_view text, uint64_t max, number_suffixes suffixes)
{
    unsigned shift = 0;
    if (suffixes == number_suffixes::binary && !text.empty()) {
        switch (text.back()) {
        case 'K': shift = 10; break;
        case 'M': shift = 20; break;
        case 'G': shift = 30; break;
        default: break;
        }
        if (shift != 0)
            text.remove_suffix(1);
    }
    unsigned base = 10;
    // A bare "0x" is too short to match, stays decimal and fails at the x.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty())
        return std::nullopt;
    // Bounding the digits before the shift keeps the result within max and 64 bits: with max 4095,
    // "3K" has limit 3 and gives 3072, while "4K" fails.
    const uint64_t limit = max >> shift;
    uint64_t value = 0;
    for (const char c : text) {
        const int digit = digit_value(c, base);
        // The digit is compared first so that limit - digit cannot wrap. With limit 25 in decimal,
        // value 2 takes digit 5, as (25 - 5) / 10 is 2, but not 6.
        if (digit < 0 || static_cast<unsigned>(digit) > limit ||
            value > (limit - static_cast<unsigned>(digit)) / base)
            return std::nullopt;
        value = value * base + static_cast<unsigned>(digit);
    }
    return value << shift;
}
