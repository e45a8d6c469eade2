// The memory map that mkimage prints and checks RAM against, on the layout
// of an image with 5,360 bytes of code, 284 of messages and a 5,026,412-byte
// payload holding a kernel of 15,926,485 bytes.
#include "image/memory_report.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

const image_layout example_layout = {0x818014F0, 0x8180160C, 0x81CCC878, 0x81CCC880, 0x81CCC8A0, 0x81CCE8A0};

struct probability_case {
    uint8_t properties;
    uint64_t area_end;
    uint32_t ram_needed;
};

void PrintTo(const probability_case& c, std::ostream* out) { *out << "properties " << int{c.properties}; }

// lc + lp = 3, 0 and 12 (lc 8, lp 4).
const probability_case probability_cases[] = {
    {0x6D, 0x81CD6578, 0x01CD6578},
    {0x00, 0x81CD1178, 0x01CD1178},
    {224, 0x828D0578, 0x028D0578},
    {44, 0x828D0578, 0x028D0578},
};

class memory_map_of_example : public testing::TestWithParam<probability_case> {};

TEST_P(memory_map_of_example, lists_every_region_and_the_ram_it_needs) {
    const memory_map map = image_memory_map(example_layout, {GetParam().properties, 0x800000, 15926485});
    const std::vector<memory_region> expected = {
        {"image as loaded", 0x80060000, 0x8052C878},
        {"code", 0x81800000, 0x818014F0},
        {"messages", 0x818014F0, 0x8180160C},
        {"payload", 0x8180160C, 0x81CCC878},
        {"gap", 0x81CCC878, 0x81CCC880},
        {"variables", 0x81CCC880, 0x81CCC8A0},
        {"stack", 0x81CCC8A0, 0x81CCE8A0},
        {"probability area", 0x81CCE8A0, GetParam().area_end},
        {"kernel region", 0x80060000, 0x80F904D5},
    };
    ASSERT_EQ(map.regions.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(map.regions[i].name, expected[i].name);
        EXPECT_EQ(map.regions[i].from, expected[i].from) << expected[i].name;
        EXPECT_EQ(map.regions[i].to, expected[i].to) << expected[i].name;
    }
    EXPECT_EQ(map.ram_needed, GetParam().ram_needed);
}

INSTANTIATE_TEST_SUITE_P(properties, memory_map_of_example, testing::ValuesIn(probability_cases),
                         [](const auto& info) { return "properties_" + std::to_string(info.param.properties); });

// With a properties byte the loader refuses, it halts before it touches the
// probability area: the boot needs RAM up to the top of the stack.
TEST(memory_map, refused_properties_need_no_probability_area) {
    const memory_map map = image_memory_map(example_layout, {225, 0x800000, 15926485});
    for (const memory_region& region : map.regions) EXPECT_NE(region.name, "probability area");
    EXPECT_EQ(map.ram_needed, 0x01CCE8A0u);
}

TEST(memory_map, prints_one_line_per_region_and_the_ram) {
    std::ostringstream out;
    print_memory_map(out, image_memory_map(example_layout, {0x6D, 0x800000, 15926485}));
    EXPECT_EQ(out.str(),
              "region            from        to          bytes\n"
              "image as loaded   0x80060000  0x8052C878  5032056\n"
              "code              0x81800000  0x818014F0  5360\n"
              "messages          0x818014F0  0x8180160C  284\n"
              "payload           0x8180160C  0x81CCC878  5026412\n"
              "gap               0x81CCC878  0x81CCC880  8\n"
              "variables         0x81CCC880  0x81CCC8A0  32\n"
              "stack             0x81CCC8A0  0x81CCE8A0  8192\n"
              "probability area  0x81CCE8A0  0x81CD6578  31960\n"
              "kernel region     0x80060000  0x80F904D5  15926485\n"
              "RAM needed: 0x01CD6578 bytes (30238072)\n");
}

}  // namespace
