// console_printf on the UART stand-in: the exact words stored to the transmit
// holding register for each format, a CR after every LF.
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/console.h"
#include "hw/host/hw_host.h"

namespace {

// One row: the format kept as a label, the text expected on the line, and a closure that makes the
// call. FORMAT_CASE fills the label and the call from the same literal, so the two cannot drift
// apart.
struct format_case {
    const char* format;
    // A std::string because a row may expect a NUL inside the text: std::string("[ \0]", 4) keeps
    // all four characters, where a bare literal would end after the second.
    std::string printed;  // as it reaches the line, CRs included
    // Captures nothing: the arguments stand in the lambda body, so console_printf runs when the
    // test invokes the row and not while the table is built.
    std::function<void()> print;
};

// GoogleTest finds this by argument-dependent lookup and shows the format instead of a byte dump
// of the struct.
void PrintTo(const format_case& c, std::ostream* out) { *out << '"' << c.format << '"'; }

// Calls console_printf with the row's format and arguments.
#define FORMAT_CASE(format, printed, ...) \
    {format, printed, [] { console_printf(format __VA_OPT__(, ) __VA_ARGS__); }}

// In "[%05d]" with -42 the sign counts toward the width and precedes the zeros, giving -0042; a
// "-" before the 0 pads with spaces on the right instead. A precision is accepted without effect:
// "%5.2d" still prints 12 in five columns. An element out of order ends the conversion: "%0-5d"
// drops "%0", prints "-5d" as text and leaves its argument for the next conversion. The expected
// "\x80" "5" is split because the hex escape would otherwise swallow the digit.
const format_case format_cases[] = {
    FORMAT_CASE("[%d]", "[-42]", -42),
    FORMAT_CASE("[%5d]", "[  -42]", -42),
    FORMAT_CASE("[%-5d]", "[-42  ]", -42),
    FORMAT_CASE("[%05d]", "[-0042]", -42),
    FORMAT_CASE("[%-05d]", "[-42  ]", -42),
    FORMAT_CASE("[%07d]", "[-012345]", -12345),
    FORMAT_CASE("[%d]", "[-2147483648]", 0x80000000u),
    FORMAT_CASE("[%u]", "[4294967295]", 0xFFFFFFFFu),
    FORMAT_CASE("[%x] [%X]", "[beef] [BEEF]", 0xBEEF, 0xBEEF),
    FORMAT_CASE("[%08x]", "[80060000]", 0x80060000u),
    FORMAT_CASE("[%o]", "[10]", 8),
    FORMAT_CASE("[%05b]", "[00101]", 5),
    FORMAT_CASE("[%-5x]", "[ab   ]", 0xAB),
    FORMAT_CASE("[%D] [%U] [%O]", "[-7] [7] [11]", -7, 7, 9),
    FORMAT_CASE("[%ld] [%lX]", "[-3] [ABC]", -3, 0xABC),
    FORMAT_CASE("[%l-5d]", "[7    ]", 7),
    FORMAT_CASE("[%5.2d]", "[   12]", 12),
    FORMAT_CASE("[%c]", "[A]", 0x12345641),
    FORMAT_CASE("[%3c]", "[  A]", 0x41),
    FORMAT_CASE("[%-3c]", "[A  ]", 0x41),
    FORMAT_CASE("[%03c]", "[  A]", 0x41),
    FORMAT_CASE("[%0c]", "[A]", 0x41),
    FORMAT_CASE("[%8s]", "[     abc]", "abc"),
    FORMAT_CASE("[%-8s]", "[abc     ]", "abc"),
    FORMAT_CASE("[%08s]", "[     abc]", "abc"),
    FORMAT_CASE("[%.2s]", "[abcdef]", "abcdef"),
    FORMAT_CASE("[%2s]", "[abcdef]", "abcdef"),
    FORMAT_CASE("[%3s]", "[   ]", ""),
    FORMAT_CASE("[%s]", "[50%]", "50%"),
    FORMAT_CASE("[%%]", "[%]"),
    FORMAT_CASE("[%5%]", "[%]"),
    FORMAT_CASE("[%q%d]", "[q5]", 5),
    FORMAT_CASE("[%B]", "[B]"),
    FORMAT_CASE("[%0-5d]", "[-5d]"),
    FORMAT_CASE("[%lld]", "[ld]"),
    FORMAT_CASE("abc%", "abc"),
    // Misplaced or repeated elements print as themselves and take nothing.
    FORMAT_CASE("[%-ld%d]", "[ld1]", 1),
    FORMAT_CASE("[%-l5d%d]", "[l5d1]", 1),
    FORMAT_CASE("[%--5d%d]", "[-5d1]", 1),
    FORMAT_CASE("[%5.3.2d%d]", "[.2d1]", 1),
    FORMAT_CASE("[%00d]", "[0]", 0),
    FORMAT_CASE("[%.d]", "[3]", 3),
    FORMAT_CASE("[%-0c]", "[A]", 0x41),
    FORMAT_CASE("[%-010d]", "[-9        ]", -9),
    FORMAT_CASE("[%010u]", "[4294967295]", 0xFFFFFFFFu),
    FORMAT_CASE("[%b]", "[11111111111111111111111111111111]", 0xFFFFFFFFu),
    FORMAT_CASE("[%o]", "[37777777777]", 0xFFFFFFFFu),
    FORMAT_CASE("[%d] [%d]", "[2147483647] [0]", 0x7FFFFFFF, 0),
    FORMAT_CASE("[%u]", "[4294967254]", -42),
    FORMAT_CASE("[%x]", "[ffffffd6]", -42),
    // Line ends, from the format, a string or a character.
    FORMAT_CASE("a\nb\n", "a\n\rb\n\r"),
    FORMAT_CASE("%s|%c", "x\n\ry|\n\r", "x\ny", '\n'),
    FORMAT_CASE("\r\n", "\r\n\r"),
    FORMAT_CASE("Starting kernel at %08x...\n\n", "Starting kernel at 80060000...\n\r\n\r", 0x80060000u),
    // Bytes 0x80 to 0xFF are ordinary characters.
    FORMAT_CASE("[%\x80%d]", "[\x80" "5]", 5),
    FORMAT_CASE("[%c%c]", "[\xFF\x8A]", 0xFF, 0x8A),
    FORMAT_CASE("[%s]", "[\xE9t\xE9]", "\xE9t\xE9"),
    FORMAT_CASE("\xC3\xA9%d\n", "\xC3\xA9" "1\n\r", 1),
    // A NUL character alone is the end-of-print signal and goes unseen.
    FORMAT_CASE("[%c]", "[]", 0),
    FORMAT_CASE("[%1c]", "[]", 0),
    FORMAT_CASE("[%2c]", std::string("[ \0]", 4), 0),
    FORMAT_CASE("[%-2c]", std::string("[\0 ]", 4), 0),
    FORMAT_CASE("", ""),
    FORMAT_CASE("abc%l", "abc"),
    FORMAT_CASE("abc%-", "abc"),
    FORMAT_CASE("abc%5", "abc"),
    FORMAT_CASE("abc%.", "abc"),
    // Arguments strictly in order, one per numeric, "c" or "s" conversion.
    FORMAT_CASE("%s%d%c%%%x%5%%u", "one2C%ff%4", "one", 2, 'C', 0xFF, 4u),
    FORMAT_CASE("%0-5d%d%q%s", "-5d9qz", 9, "z"),
};

class formatted_output : public testing::TestWithParam<format_case> {};

// Compares register words rather than text, so it also checks how a character is widened before
// the store.
TEST_P(formatted_output, stores_exactly_these_words)
{
    const format_case& c = GetParam();
    std::vector<uint32_t> expected;
    // Going through int8_t sign-extends on every host, whether its char is signed or not: 'A'
    // becomes 0x00000041, but 0x8A becomes 0xFFFFFF8A.
    for (char ch : c.printed)
        expected.push_back(static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(ch))));
    // Has to come before the print: the log is read from its start, so stores left by an earlier
    // row would count against this one.
    hw_host_reset();

    c.print();

    std::vector<uint32_t> stored;
    // Accesses of other kinds are passed over and do not affect the result.
    for (const hw_access& a : hw_host_log())
        if (a.kind == hw_access_kind::uart_write) {
            EXPECT_EQ(a.offset_or_address, uart_thr);
            stored.push_back(a.value);
        }
    // Vector equality covers count and order, so a missing CR or an extra NUL fails the row.
    EXPECT_EQ(stored, expected) << "format \"" << c.format << '"';
}

// No name generator is given, so rows are numbered by position and inserting one renumbers those
// after it.
INSTANTIATE_TEST_SUITE_P(, formatted_output, testing::ValuesIn(format_cases));

}  // namespace
