// The runs that lp_Print hands to the console output callback, observed by a
// console_write of this test's own: their order, their lengths, where their
// characters lie, and the 256-character limits with the fatal stop.
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/console.h"
#include "hw/host/hw_host.h"

namespace {

// A run's characters lie in place in the format string, or elsewhere: in the
// field buffer or a message. The end-of-print signal and a field holding one
// NUL look the same, as they do to the console.
struct run {
    // Held as a std::string with its own length, so NULs inside a run take part in the comparison.
    std::string text;
    bool in_format;
    bool operator==(const run&) const = default;
};

void PrintTo(const run& r, std::ostream* out)
{
    *out << (r.in_format ? "format" : "other") << ":\"" << r.text << "\"(" << r.text.size() << ')';
}

// Shared between the test body and console_write below: the test sets the format and empties the
// list before each print, and the callback appends to it.
const char* current_format = nullptr;
std::vector<run> runs;

}  // namespace

// Takes the place of the console's own function for this test program and records each run instead
// of sending it. It stands outside the unnamed namespace because it has to be the function
// declared in console/console.h, with external linkage.
void console_write(void* context, const char* characters, int32_t length)
{
    EXPECT_EQ(context, nullptr);
    // A failed ASSERT returns from this function, so an overlong run is reported and also missing
    // from the list.
    ASSERT_LE(length, 256);
    // Without a positive length the characters are not read, and the run is recorded as empty.
    std::string text = length > 0 ? std::string(characters, static_cast<size_t>(length)) : "";
    // Compared as integers, since the order of pointers into unrelated objects is unspecified.
    uintptr_t at = reinterpret_cast<uintptr_t>(characters);
    uintptr_t format = reinterpret_cast<uintptr_t>(current_format);
    // The end is inclusive because an empty run can point at the terminating NUL. After "%d%d" the
    // last literal run lies at offset 4, which is the length of the format.
    bool in_format = at >= format && at <= format + std::strlen(current_format);
    runs.push_back({text, in_format});
}

namespace {

// Shorthand for expected runs: lit for text lying in the format string, fld for text from
// elsewhere.
run lit(std::string text) { return {std::move(text), true}; }
run fld(std::string text) { return {std::move(text), false}; }
// One NUL from outside the format. A %c given 0 yields an equal run, which is why nul_character
// lists this constant twice.
const run end_signal = fld(std::string(1, '\0'));
const run fatal_stop = fld("fatal error in lp_Print!");

// One console_printf call with its expected runs. The row owns its format string, so the pointer
// handed to print stays valid while the test compares addresses with it.
struct runs_case {
    const char* name;
    std::string format;
    std::vector<run> runs;  // ending in `end_signal`, or in `fatal_stop` for the fatal stop
    // Arguments are written inside a lambda without captures, so they are evaluated when the test
    // runs and not while the table is built.
    std::function<void(const char*)> print;
};

void PrintTo(const runs_case& c, std::ostream* out) { *out << c.name; }

// Calls console_printf with the row's format and arguments.
#define RUNS_CASE(name, format, runs, ...) \
    {name, format, runs, [](const char* f) { console_printf(f __VA_OPT__(, ) __VA_ARGS__); }}

using list = std::vector<run>;
// These strings must stay above the table: it copies them during start-up, and objects in one
// source file are initialized from top to bottom.
const std::string a256(256, 'a');
const std::string a257(257, 'a');
const std::string s256(256, 's');
const std::string s257(257, 's');
// One short of the limit, so that a single character added to it makes a field of 256.
const std::string spaces255(255, ' ');

// Literal text is handed over before each conversion and at the end, even when empty: "%d%d" with
// 1 and 2 gives "", "1", "", "2", "" and the end signal. The 256-character limit holds for each
// run alone, so 256 letters, a percent sign and 256 more all pass. A precision does not shorten a
// string: "%.2s" with 257 characters still stops. A fatal stop replaces the offending run and
// everything after it, including the end signal, while runs handed over earlier stay.
const runs_case runs_cases[] = {
    RUNS_CASE("two_conversions", "%d%d", (list{lit(""), fld("1"), lit(""), fld("2"), lit(""), end_signal}), 1, 2),
    RUNS_CASE("empty_format", "", (list{lit(""), end_signal})),
    RUNS_CASE("ends_after_percent", "abc%", (list{lit("abc"), lit(""), end_signal})),
    RUNS_CASE("ends_after_l", "abc%l", (list{lit("abc"), lit(""), end_signal})),
    RUNS_CASE("ends_after_minus", "abc%-", (list{lit("abc"), lit(""), end_signal})),
    RUNS_CASE("ends_in_width", "abc%5", (list{lit("abc"), lit(""), end_signal})),
    RUNS_CASE("ends_after_dot", "abc%.", (list{lit("abc"), lit(""), end_signal})),
    RUNS_CASE("percent_is_no_conversion", "50%%!", (list{lit("50"), lit("%"), lit("!"), end_signal})),
    RUNS_CASE("unknown_takes_no_argument", "%q%d", (list{lit(""), lit("q"), lit(""), fld("5"), lit(""), end_signal}), 5),
    RUNS_CASE("nul_character", "%c.", (list{lit(""), end_signal, lit("."), end_signal}), 0),
    RUNS_CASE("nul_character_right", "%2c", (list{lit(""), fld(std::string(" \0", 2)), lit(""), end_signal}), 0),
    RUNS_CASE("nul_character_left", "%-2c", (list{lit(""), fld(std::string("\0 ", 2)), lit(""), end_signal}), 0),
    RUNS_CASE("empty_string", "%s", (list{lit(""), fld(""), lit(""), end_signal}), ""),
    RUNS_CASE("string_with_percent", "%s", (list{lit(""), fld("%d"), lit(""), end_signal}), "%d"),
    // The limits: 256 characters pass, 257 stop before anything of them.
    RUNS_CASE("literal_256", a256, (list{lit(a256), end_signal})),
    RUNS_CASE("literal_257", a257, (list{fatal_stop})),
    RUNS_CASE("literal_256_then_field", a256 + "%d", (list{lit(a256), fld("7"), lit(""), end_signal}), 7),
    RUNS_CASE("literal_257_after_field", "%d" + a257, (list{lit(""), fld("7"), fatal_stop}), 7),
    RUNS_CASE("runs_not_messages", a256 + "%%" + a256, (list{lit(a256), lit("%"), lit(a256), end_signal})),
    RUNS_CASE("number_256", "%256d", (list{lit(""), fld(spaces255 + "7"), lit(""), end_signal}), 7),
    RUNS_CASE("number_256_left", "%-0256x", (list{lit(""), fld("f" + spaces255), lit(""), end_signal}), 15),
    RUNS_CASE("number_256_zero_negative", "%0256d",
              (list{lit(""), fld("-" + std::string(254, '0') + "1"), lit(""), end_signal}), -1),
    RUNS_CASE("character_256", "%256c", (list{lit(""), fld(spaces255 + "A"), lit(""), end_signal}), 'A'),
    RUNS_CASE("character_256_left", "%-256c", (list{lit(""), fld("A" + spaces255), lit(""), end_signal}), 'A'),
    RUNS_CASE("string_256_wide", "%256s", (list{lit(""), fld(std::string(253, ' ') + "abc"), lit(""), end_signal}), "abc"),
    RUNS_CASE("string_of_256", "%s", (list{lit(""), fld(s256), lit(""), end_signal}), s256.c_str()),
    RUNS_CASE("string_of_256_in_width", "%-256s", (list{lit(""), fld(s256), lit(""), end_signal}), s256.c_str()),
    RUNS_CASE("number_257", "%257d", (list{lit(""), fatal_stop}), 7),
    RUNS_CASE("number_257_left", "%-257d", (list{lit(""), fatal_stop}), 7),
    RUNS_CASE("number_257_zero", "%0257d", (list{lit(""), fatal_stop}), 7),
    RUNS_CASE("number_257_hex", "%257X", (list{lit(""), fatal_stop}), 7),
    RUNS_CASE("character_257", "%257c", (list{lit(""), fatal_stop}), 'A'),
    RUNS_CASE("character_257_left", "%-257c", (list{lit(""), fatal_stop}), 'A'),
    RUNS_CASE("string_257_wide", "%257s", (list{lit(""), fatal_stop}), "abc"),
    RUNS_CASE("string_257_wide_left", "%-257s", (list{lit(""), fatal_stop}), "abc"),
    RUNS_CASE("string_of_257", "%s", (list{lit(""), fatal_stop}), s257.c_str()),
    RUNS_CASE("string_of_257_precision", "%.2s", (list{lit(""), fatal_stop}), s257.c_str()),
    RUNS_CASE("text_before_stays_printed", "x%257d", (list{lit("x"), fatal_stop}), 7),
    RUNS_CASE("stop_ends_the_print", "%d%257dz%d", (list{lit(""), fld("1"), lit(""), fatal_stop}), 1, 2, 3),
    // Widths beyond 32 bits must not wrap round to a small one.
    RUNS_CASE("width_2_to_32_plus_1", "%4294967297d", (list{lit(""), fatal_stop}), 7),
    RUNS_CASE("width_2_to_31_plus_1", "%2147483649c", (list{lit(""), fatal_stop}), 'A'),
    RUNS_CASE("width_huge", "%99999999999999999999s", (list{lit(""), fatal_stop}), "abc"),
    // A width means nothing to a character that is no conversion.
    RUNS_CASE("width_on_no_conversion", "%999%", (list{lit(""), lit("%"), lit(""), end_signal})),
    RUNS_CASE("precision_digits_skipped", "%.99999999999d", (list{lit(""), fld("3"), lit(""), end_signal}), 3),
};

class printed_runs : public testing::TestWithParam<runs_case> {};

TEST_P(printed_runs, are_handed_over_in_order)
{
    const runs_case& c = GetParam();
    // The list outlives a test, so the previous row's runs have to go first.
    runs.clear();
    // Must be the very pointer passed to print below, because console_write classifies runs by
    // address and not by content.
    current_format = c.format.c_str();
    bool halted = false;
    // The fatal stop arrives here as an hw_halted exception. Catching it lets the runs recorded up
    // to that point be checked like those of a normal print.
    try {
        c.print(c.format.c_str());
    } catch (const hw_halted&) {
        halted = true;
    }

    EXPECT_EQ(runs, c.runs);
    // A halt is expected exactly when the row ends in the fatal message, so a print that sends the
    // message and then carries on fails. The expected list must not be empty, as back() needs an
    // element.
    EXPECT_EQ(halted, c.runs.back() == fatal_stop);
}

// The name column supplies the test names, which GoogleTest requires to be unique and free of
// characters such as spaces or dashes.
INSTANTIATE_TEST_SUITE_P(, printed_runs, testing::ValuesIn(runs_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
