// format_number: the field written, its length, and every byte after it
// untouched.
#include <array>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "console/format_number.h"

namespace {

// No row has this byte in its field, so any byte written behind the field shows up.
constexpr char marker = '\xA5';

// The value is a magnitude and the sign travels separately in negative: -42 is the value 42 with
// negative set.
struct number_case {
    uint32_t value;
    uint32_t base;
    int32_t negative;
    int32_t width;
    int32_t left_adjust;
    char pad;
    int32_t upper;
    std::string field;
};

void PrintTo(const number_case& c, std::ostream* out)
{
    *out << c.value << " base " << c.base << " negative " << c.negative << " width " << c.width
         << " left " << c.left_adjust << " pad '" << c.pad << "' upper " << c.upper << " -> \""
         << c.field << '"';
}

// 4294967295 in base 2, the longest run of digits a 32-bit value can give.
const std::string ones(32, '1');
// Sign, 254 zeros and one digit: exactly 256 characters. The next constant has the same length
// with its padding on the right.
const std::string sign_zeros_one = "-" + std::string(254, '0') + "1";
const std::string one_spaces = "-1" + std::string(254, ' ');

// Width is a minimum and never cuts digits; a negative width acts like none. Zeros go between sign
// and digits, so 42 negative in width 5 is "-0042", while another pad character goes before the
// sign, as in "**-42". Left adjustment fills with spaces whatever the pad is. The flags count as
// set for any nonzero value, such as 5, 2 or -1, and a negative zero keeps its sign.
const number_case number_cases[] = {
    {0, 10, 0, 0, 0, ' ', 0, "0"},
    {0, 16, 0, 8, 0, '0', 0, "00000000"},
    {255, 16, 0, 0, 0, ' ', 0, "ff"},
    {255, 16, 0, 0, 0, ' ', 1, "FF"},
    {255, 10, 0, 0, 0, ' ', 1, "255"},
    {42, 10, 1, 5, 0, ' ', 0, "  -42"},
    {42, 10, 1, 5, 0, '0', 0, "-0042"},
    {42, 10, 1, 5, 1, ' ', 0, "-42  "},
    {42, 10, 1, 5, 1, '0', 0, "-42  "},
    {42, 10, 1, 4, 0, '0', 0, "-042"},
    {42, 10, 1, 3, 0, '0', 0, "-42"},
    {42, 10, 1, 2, 0, '0', 0, "-42"},
    {42, 10, 0, 5, 0, '0', 0, "00042"},
    {42, 10, 0, 5, 0, ' ', 0, "   42"},
    {42, 10, 0, 5, 1, '0', 0, "42   "},
    {2147483648u, 10, 1, 0, 0, ' ', 0, "-2147483648"},
    {2147483648u, 10, 1, 12, 0, '0', 0, "-02147483648"},
    {12345, 10, 0, 3, 0, ' ', 0, "12345"},
    {12345, 10, 0, -5, 0, ' ', 0, "12345"},
    {4294967295u, 2, 0, 0, 0, ' ', 0, ones},
    {4294967295u, 8, 0, 0, 0, ' ', 0, "37777777777"},
    {4294967295u, 10, 0, 0, 0, ' ', 0, "4294967295"},
    {0x80060000u, 16, 0, 8, 0, '0', 0, "80060000"},
    {5, 2, 0, 8, 0, '0', 0, "00000101"},
    {8, 8, 0, 0, 0, ' ', 0, "10"},
    {1, 10, 1, 256, 0, '0', 0, sign_zeros_one},
    {1, 10, 1, 256, 1, ' ', 0, one_spaces},
    // Beyond the printer's use.
    {0xABCDEF, 16, 0, 0, 0, ' ', 0, "abcdef"},
    {0xABCDEF, 16, 0, 0, 0, ' ', 2, "ABCDEF"},
    {0x10, 16, 0, -1, -1, '0', 0, "10"},
    {7, 10, 0, 3, -1, '*', 0, "7  "},
    {7, 10, 5, 4, 0, '0', 0, "-007"},
    {42, 10, 1, 5, 0, '*', 0, "**-42"},
    {0, 10, 1, 0, 0, ' ', 0, "-0"},
    {0, 10, 1, 4, 0, '0', 0, "-000"},
    {4294967295u, 2, 1, 0, 0, ' ', 0, "-" + ones},
};

class format_number_fields : public testing::TestWithParam<number_case> {};

TEST_P(format_number_fields, write_exactly_the_field)
{
    const number_case& c = GetParam();
    // Room for the widest field in the table, 256 characters, and 16 marker bytes after it.
    std::array<char, 256 + 16> buffer;
    buffer.fill(marker);

    int32_t length = format_number(buffer.data(), c.value, c.base, c.negative, c.width,
                                   c.left_adjust, c.pad, c.upper);

    // A wrong length ends the row here, before the contents are compared.
    ASSERT_EQ(length, static_cast<int32_t>(c.field.size()));
    EXPECT_EQ(std::string(buffer.data(), c.field.size()), c.field);
    // The markers must start right behind the last character, so a terminating NUL would fail as
    // well.
    EXPECT_EQ(std::string(buffer.begin() + c.field.size(), buffer.end()),
              std::string(buffer.size() - c.field.size(), marker));
}

INSTANTIATE_TEST_SUITE_P(, format_number_fields, testing::ValuesIn(number_cases));

}  // namespace
