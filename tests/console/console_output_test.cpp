// The UART accesses of console_write: every status read with the value it
// returned and every store with its 32-bit word, in order.
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/console.h"
#include "hw/host/hw_host.h"

// Readable failure output: "lsr->0x60", "thr<-0x41".
void PrintTo(const hw_access& a, std::ostream* out)
{
    // The arrow shows the direction of the data: away from the register for a read, into it for a
    // store.
    const char* what = a.kind == hw_access_kind::uart_read ? "->" : "<-";
    *out << (a.offset_or_address == uart_lsr ? "lsr" : a.offset_or_address == uart_thr ? "thr" : "?")
         << what << "0x" << std::hex << a.value;
}

namespace {

// Includes bit 0x20, the one that the rows below require before a store.
constexpr uint32_t idle = 0x60;

// One character sent to an idle UART: ready, store, ready again.
std::vector<hw_access> sent(uint32_t word)
{
    return {lsr_read(idle), thr_write(word), lsr_read(idle)};
}

// Neighbouring characters have two ready reads between them, one after the first store and one
// before the second, so two words make six accesses.
std::vector<hw_access> sent(std::initializer_list<uint32_t> words)
{
    std::vector<hw_access> accesses;
    for (uint32_t word : words)
        for (const hw_access& a : sent(word))
            accesses.push_back(a);
    return accesses;
}

// One call of console_write and the complete bus trace it must leave.
struct write_case {
    const char* name;
    std::string characters;  // the whole buffer: a read past it is an ASan error
    int32_t length;
    std::vector<uint32_t> lsr;  // status values read before the idle value
    std::vector<hw_access> accesses;
    void* context = nullptr;
};

// Rows with an empty trace expect the UART untouched: a single NUL of length 1, and lengths that
// are zero or negative. Two NULs are ordinary characters and are sent. In only_thre_counts, 0xDF
// lacks bit 0x20 and is read again, 0xFF has it and lets 0x41 out; 0x21 and 0xA0 also have it
// despite their other bits, and the last read finds the list used up and returns idle.
const write_case write_cases[] = {
    {"end_of_print_signal", std::string(1, '\0'), 1, {}, {}},
    {"length_zero", "", 0, {}, {}},
    {"length_minus_one", "", -1, {}, {}},
    {"length_bit31", "", static_cast<int32_t>(0x80000000u), {}, {}},
    {"one_character", "A", 1, {}, sent(0x41)},
    {"lf_gets_cr_after_it", "\n", 1, {}, sent({0x0A, 0x0D})},
    {"cr_alone", "\r", 1, {}, sent(0x0D)},
    {"lf_cr", "\n\r", 2, {}, sent({0x0A, 0x0D, 0x0D})},
    {"cr_lf", "\r\n", 2, {}, sent({0x0D, 0x0A, 0x0D})},
    {"two_nuls", std::string(2, '\0'), 2, {}, sent({0x00, 0x00})},
    {"space_nul", std::string(" \0", 2), 2, {}, sent({0x20, 0x00})},
    {"nul_a", std::string("\0A", 2), 2, {}, sent({0x00, 0x41})},
    {"signed_widening", "\x80\xFF\n\x8A", 4, {},
     sent({0xFFFFFF80, 0xFFFFFFFF, 0x0000000A, 0x0000000D, 0xFFFFFF8A})},
    {"length_shorter_than_text_without_nul", "AB", 1, {}, sent(0x41)},
    {"context_is_not_read", "A", 1, {}, sent(0x41), reinterpret_cast<void*>(uintptr_t{1})},
    {"waits_for_thre_before_and_after_store",
     "A", 1, {0x00, 0x00, 0x20, 0x1F, 0x40, 0x20},
     {lsr_read(0x00), lsr_read(0x00), lsr_read(0x20), thr_write(0x41),
      lsr_read(0x1F), lsr_read(0x40), lsr_read(0x20)}},
    {"only_thre_counts", "AB", 2, {0xDF, 0xFF, 0x21, 0xA0},
     {lsr_read(0xDF), lsr_read(0xFF), thr_write(0x41), lsr_read(0x21),
      lsr_read(0xA0), thr_write(0x42), lsr_read(idle)}},
    {"cr_waits_too", "\n", 1, {0x20, 0x20, 0x00, 0x20, 0x20},
     {lsr_read(0x20), thr_write(0x0A), lsr_read(0x20),
      lsr_read(0x00), lsr_read(0x20), thr_write(0x0D), lsr_read(0x20)}},
};

class console_write_accesses : public testing::TestWithParam<write_case> {};

TEST_P(console_write_accesses, match_the_bus_trace)
{
    const write_case& c = GetParam();
    // A heap block of exactly the row's size, with no NUL behind it, so that the sanitizer sees a
    // read one byte too far; the std::string's own buffer would hide it.
    auto characters = std::make_unique<char[]>(c.characters.size());
    c.characters.copy(characters.get(), c.characters.size());
    hw_host_reset();
    // Set before the call, because console_write starts by reading the status.
    hw_host_lsr_values(c.lsr);

    console_write(c.context, characters.get(), c.length);

    // Compares the whole log, so an extra, missing or reordered access fails.
    EXPECT_EQ(hw_host_log(), c.accesses);
}

// Row names become test names, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(, console_write_accesses, testing::ValuesIn(write_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
