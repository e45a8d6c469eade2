// The boot firmware's part: placing ELF and flat images, RAM fill, and the
// configuration errors that must stop a run before it starts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "elf_fixture.h"
#include "program_files.h"

using board::board_config;
using board::board_result;
using board::outcome;

TEST(BoardLoading, PlacesElfAndFlatImagesAndEntersThem)
{
    struct row {
        const char* file;
        std::optional<uint32_t> load_address;
        uint32_t runs_at;
    };
    const row rows[] = {
        {"print.elf", std::nullopt, 0x80060000},
        // Linked at 0x81800000, placed by p_paddr and entered by e_entry at 0x80060000.
        {"print_split.elf", std::nullopt, 0x80060000},
        {"print.bin", std::nullopt, 0x80060000},
        {"print.bin", 0x81800000u, 0x81800000},
    };
    for (const row& c : rows) {
        board_config config = program_config(c.file);
        // A known fill makes RAM that nothing was placed in recognisable, which the last check of
        // the loop depends on.
        config.ram_fill = 0xa5;
        if (c.load_address)
            config.load_address = *c.load_address;
        const board_result r = board::board_run(config);
        EXPECT_EQ(r.end, outcome::halt) << c.file << ": " << r.fault;
        EXPECT_EQ(r.console, "Hello from the board\n\rsecond line\n\r") << c.file;
        // The upper half of the address is enough: the halt lies somewhere inside the small image,
        // and the two candidate addresses already differ there.
        EXPECT_EQ(r.pc & 0xFFFF0000u, c.runs_at & 0xFFFF0000u) << c.file;
        // Only the image was placed: the other candidate address keeps the fill.
        const uint32_t other = c.runs_at == 0x80060000u ? 0x81800000u : 0x80060000u;
        EXPECT_EQ(r.read_word(other), 0xa5a5a5a5u) << c.file;
    }
}

TEST(BoardLoading, FillsRamAndPlacesTheImageOverTheFill)
{
    board_config config = program_config("print.bin");
    config.ram_fill = 0x3c;
    // 8 MiB, a size other than the default, so the checks at the end of RAM below also show that
    // the setting is followed.
    config.ram_size = 8u << 20;
    const board_result r = board::board_run(config);
    std::ifstream in(program_path("print.bin"), std::ios::binary);
    const std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The program does not write to its own image, so after the run the bytes must still be those
    // of the file.
    EXPECT_EQ(r.read(0x80060000u, static_cast<uint32_t>(image.size())), image);
    // The first byte after the image still holds the fill, as do the first and the last byte of
    // RAM: the image neither runs over its end nor clears what surrounds it.
    EXPECT_EQ(r.read_byte(0x80060000u + static_cast<uint32_t>(image.size())), 0x3c);
    EXPECT_EQ(r.read_byte(0x80000000u), 0x3c);
    EXPECT_EQ(r.read_byte(0x80000000u + config.ram_size - 1), 0x3c);
    EXPECT_EQ(r.ram.size(), config.ram_size);
    // Reading one byte past the end throws instead of returning a made-up value.
    EXPECT_THROW(r.read_byte(0x80000000u + config.ram_size), std::out_of_range);
}

// The part of a segment past its file bytes is zeros, whatever RAM held.
TEST(BoardLoading, ZeroFillsAnElfSegmentPastItsFileBytes)
{
    board_config config;
    // 8 bytes come from the file and the segment claims 24 in memory, which leaves 16 to be zeroed
    // from 0x80060008 on.
    config.image_path = write_fixture("zero_fill.elf", mips_elf(0x80060000, {{0x80060000, one_segment_data_offset, 8, 24}}, 8));
    config.ram_fill = 0xa5;
    const board_result r = board::board_run(config);
    // The first word is 0xEEEEEEEE, so the run ends at once and memory is seen just as the loader
    // left it.
    EXPECT_EQ(r.fault, "reserved instruction");
    EXPECT_EQ(r.read(0x80060000u, 8), std::vector<uint8_t>(8, data_byte));
    EXPECT_EQ(r.read(0x80060008u, 16), std::vector<uint8_t>(16, 0));
    // 0x80060018 is the first address after the 24 bytes; the zeroing has to stop before it.
    EXPECT_EQ(r.read_byte(0x80060018u), 0xa5);
}

// args.elf stores its first word at 0x80100000: the end of a 1 MiB RAM.
TEST(BoardLoading, RamEndsAtItsSize)
{
    struct row {
        uint32_t ram_size;
        outcome expected;
    };
    // 0x100000 bytes end at 0x800fffff, one short of the store. A single page more, 0x101000,
    // makes the same program halt normally.
    for (const row& c : {row{0x100000, outcome::fault}, row{0x101000, outcome::halt}}) {
        board_config config = program_config("args.elf");
        config.ram_size = c.ram_size;
        const board_result r = board::board_run(config);
        EXPECT_EQ(r.end, c.expected) << c.ram_size << ": " << r.fault;
        if (c.expected == outcome::fault) {
            EXPECT_EQ(r.fault, "4-byte store to unmapped address 0x80100000");
        }
    }
}

TEST(BoardLoading, RefusesConfigurationsItCannotBoot)
{
    const std::string truncated_elf = ::testing::TempDir() + "truncated.elf";
    {
        std::ifstream in(program_path("print.elf"), std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // 60 bytes keep the 52-byte ELF header whole but leave only 8 for what follows, less than
        // one program header of 32. The file is thus recognised as ELF and fails later, on its
        // contents.
        std::ofstream(truncated_elf, std::ios::binary).write(bytes.data(), 60);
    }
    const std::string empty = write_fixture("empty.bin", {});
    // Sparse files one byte longer than RAM, and than RAM from the kernel
    // address: no image or compare file can be that long.
    const std::string past_ram = write_fixture("past_ram.bin", {});
    // Growing the file this way takes next to no disk space where the file system supports sparse
    // files.
    std::filesystem::resize_file(past_ram, board::default_ram_size + 1);
    const std::string past_kernel_ram = write_fixture("past_kernel_ram.bin", {});
    // The kernel address lies 0x60000 into RAM, so a compare file may be 0x03fa0000 bytes long;
    // this one has one byte more.
    std::filesystem::resize_file(past_kernel_ram, board::default_ram_size - 0x60000 + 1);
    const std::string claims_4_gib = write_fixture("claims_4_gib.elf", elf_claiming_4_gib());
    const std::string overlapping = write_fixture("overlapping.elf", elf_of_overlapping_segments());
    const std::string directory = ::testing::TempDir();

    struct row {
        const char* what;
        board_config config;
        const char* message;
    };
    // Builds a configuration from an image path and a function that alters it, so that a row shows
    // just the setting that makes it fail. `change` is `auto` because each lambda has a type of
    // its own.
    auto config = [](const std::string& path, auto change) {
        board_config c;
        c.image_path = path;
        change(c);
        return c;
    };
    auto same = [](board_config&) {};
    // Loading at 0x83fffff0 leaves 16 bytes before RAM ends at 0x84000000, too few for print.bin.
    // 0x10001 is no multiple of a page, whereas 0x18001000 is one and fails on the upper limit
    // alone. /proc/self/exe is the running test program, an ELF file of the host.
    const row rows[] = {
        {"missing image", config("/nonexistent/image.bin", same), "/nonexistent/image.bin: cannot open"},
        {"empty flat image", config(empty, same), "empty image"},
        {"host ELF", config("/proc/self/exe", same), "not a 32-bit big-endian ELF file"},
        {"truncated ELF", config(truncated_elf, same), "truncated.elf"},
        {"image past RAM", config(program_path("print.bin"), [](board_config& c) { c.load_address = 0x83fffff0u; }),
         "do not fit in RAM"},
        {"image in a mapped segment", config(program_path("print.bin"), [](board_config& c) { c.load_address = 0xc0000000u; }),
         "do not fit in RAM"},
        {"RAM not in pages", config(program_path("print.bin"), [](board_config& c) { c.ram_size = 0x10001; }),
         "multiple of 4 KiB"},
        {"RAM over the SoC", config(program_path("print.bin"), [](board_config& c) { c.ram_size = 0x18001000; }),
         "no larger than 0x18000000"},
        {"missing compare file", config(program_path("print.bin"), [](board_config& c) { c.compare_path = "/nonexistent/k"; }),
         "/nonexistent/k: cannot open"},
        {"directory as image", config(directory, same), "is a directory"},
        {"directory as compare file",
         config(program_path("print.bin"), [&](board_config& c) { c.compare_path = directory; }), "is a directory"},
        {"endless image", config("/dev/zero", same), "/dev/zero: longer than the RAM of 0x04000000 bytes"},
        {"endless compare file", config(program_path("print.bin"), [](board_config& c) { c.compare_path = "/dev/zero"; }),
         "/dev/zero: longer than the 0x03fa0000 bytes of RAM from 0x80060000"},
        {"image longer than RAM", config(past_ram, same), "longer than the RAM"},
        {"compare file longer than RAM from the kernel",
         config(program_path("print.bin"), [&](board_config& c) { c.compare_path = past_kernel_ram; }),
         "longer than the 0x03fa0000 bytes of RAM"},
        {"ELF segment of 4 GiB", config(claims_4_gib, same), "4294967280 bytes at 0x80060000 do not fit in RAM"},
        {"overlapping ELF segments", config(overlapping, same), "PT_LOAD segments 0 and 1 overlap in RAM"},
    };
    for (const row& c : rows) {
        // Only board_error is caught: another type of exception would leave the loop and fail the
        // test. A run that raises no error is recorded as a failure, and the remaining rows are
        // still tried.
        try {
            board::board_run(c.config);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const board::board_error& e) {
            // Matching a part of the message is enough, since several messages begin with a path
            // that differs from run to run.
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
        }
    }
}
