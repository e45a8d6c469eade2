// mkimage as users run it: the command line, its refusals (which leave no
// file behind), and real links against the loader's script and archive,
// checked with readelf, eu-elflint, libelf and liblzma.
#include <gelf.h>
#include <gtest/gtest.h>
#include <lzma.h>
#include <unistd.h>

#include <map>
#include <regex>
#include <string>

#include "mkimage_support.h"
#include "test_support.h"

namespace {

// Makes a sparse file of `size` bytes: a kernel too large to build costs no disk.
void sized_file(const std::filesystem::path& path, uint64_t size) {
    // resize_file works only on a file that exists, so an empty one is made first; the bytes added
    // by growing it read as zeros.
    put_file(path, {});
    std::filesystem::resize_file(path, size);
}

TEST(mkimage_command_line, help_goes_to_stdout) {
    scratch_directory dir;
    for (const char* option : {"--help", "-h"}) {
        const run_result result = run_program(mkimage, {option}, dir.path());
        EXPECT_EQ(result.exit_status, 0);
        EXPECT_TRUE(contains(result.out, "Usage: mkimage")) << result.out;
        EXPECT_TRUE(contains(result.out, "--allow-invalid-payload"));
        EXPECT_EQ(result.err, "");
    }
}

// One command line that must be rejected while the arguments are parsed. `error` is the text
// expected after "mkimage: " and may be just the start of the message.
struct usage_case {
    const char* name;
    std::vector<std::string> arguments;
    const char* error;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in a failure,
// instead of the raw bytes of the struct.
void PrintTo(const usage_case& c, std::ostream* out) { *out << c.name; }

// None of the files named here exists, so each message must come before a file is opened. The two
// overflow rows sit exactly one past the largest 64-bit value: 18446744073709551616 is 2^64, and
// 17179869184G is 2^34 times 2^30, which is 2^64 again, though its digits alone would fit.
const usage_case usage_cases[] = {
    {"nothing", {}, "give exactly one of --kernel and --payload"},
    {"both_inputs", {"--kernel", "k", "--payload", "p", "--bin", "b"}, "give exactly one of --kernel and --payload"},
    {"no_output", {"--kernel", "k"}, "no output: give --bin, --elf or --payload-out"},
    {"payload_out_of_a_payload", {"--payload", "p", "--payload-out", "q", "--bin", "b"}, "--payload-out needs --kernel"},
    {"ram_size_without_link", {"--kernel", "k", "--payload-out", "q", "--ram-size", "32M"}, "--ram-size needs a link"},
    {"allow_invalid_with_kernel", {"--kernel", "k", "--bin", "b", "--allow-invalid-payload"}, "--allow-invalid-payload applies to --payload only"},
    {"same_file_twice", {"--kernel", "k", "--bin", "out", "--elf", "./out"}, "one file named for two outputs"},
    {"unknown_option", {"--kernel", "k", "--bin", "b", "--verbose"}, "unknown option '--verbose'"},
    {"missing_argument", {"--kernel"}, "option '--kernel' needs an argument"},
    {"stray_argument", {"--kernel", "k", "--bin", "b", "extra"}, "unexpected argument 'extra'"},
    {"bad_ram_size", {"--kernel", "k", "--bin", "b", "--ram-size", "32X"}, "invalid RAM size '32X'"},
    {"negative_ram_size", {"--kernel", "k", "--bin", "b", "--ram-size", "-1"}, "invalid RAM size '-1'"},
    {"ram_size_after_a_space", {"--kernel", "k", "--bin", "b", "--ram-size", " -1"}, "invalid RAM size ' -1'"},
    {"ram_size_with_a_plus", {"--kernel", "k", "--bin", "b", "--ram-size", "+32M"}, "invalid RAM size '+32M'"},
    {"ram_size_before_a_space", {"--kernel", "k", "--bin", "b", "--ram-size", "32M "}, "invalid RAM size '32M '"},
    {"ram_size_bare_hex_prefix", {"--kernel", "k", "--bin", "b", "--ram-size", "0x"}, "invalid RAM size '0x'"},
    {"ram_size_unknown_suffix", {"--kernel", "k", "--bin", "b", "--ram-size", "1T"}, "invalid RAM size '1T'"},
    {"ram_size_past_64_bits", {"--kernel", "k", "--bin", "b", "--ram-size", "18446744073709551616"},
     "invalid RAM size '18446744073709551616'"},
    {"ram_size_past_64_bits_by_its_suffix", {"--kernel", "k", "--bin", "b", "--ram-size", "17179869184G"},
     "invalid RAM size '17179869184G'"},
    {"empty_kernel_name", {"--kernel", "", "--bin", "b"}, "the file name given to --kernel is empty"},
    {"empty_payload_name", {"--payload", "", "--bin", "b"}, "the file name given to --payload is empty"},
    {"empty_payload_out_name", {"--kernel", "k", "--payload-out", ""}, "the file name given to --payload-out is empty"},
    {"empty_bin_name", {"--kernel", "k", "--bin", ""}, "the file name given to --bin is empty"},
    {"empty_elf_name", {"--kernel", "k", "--elf", ""}, "the file name given to --elf is empty"},
    {"empty_script_name", {"--kernel", "k", "--bin", "b", "--script", ""}, "the file name given to --script is empty"},
    {"empty_archive_name", {"--kernel", "k", "--bin", "b", "--archive", ""}, "the file name given to --archive is empty"},
};

class mkimage_usage : public testing::TestWithParam<usage_case> {};

// Status 2 marks a wrong command line; a run that fails over its input ends with 1 instead.
// Standard output must stay empty so that a pipe never receives the message.
TEST_P(mkimage_usage, is_an_error_with_exit_status_2) {
    scratch_directory dir;
    const run_result result = run_program(mkimage, GetParam().arguments, dir.path());
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_TRUE(contains(result.err, std::string("mkimage: ") + GetParam().error)) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(dir.entries().empty());
}

// The row's name becomes part of the test's name, so it must be unique in its table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(arguments, mkimage_usage, testing::ValuesIn(usage_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Each refusal runs with all three outputs asked for; none may appear, and
// no temporary file may stay.
struct refusal_case {
    const char* name;
    void (*make_input)(const scratch_directory&);  // writes "in"
    std::vector<std::string> arguments;             // "in" is the input
    // Expected right after "mkimage: ". An empty string accepts whatever message follows that
    // prefix.
    const char* error;
    // True when the refusal is expected only with the loader's script and archive present; such a
    // row is skipped while they are not built.
    bool needs_link;
};

void PrintTo(const refusal_case& c, std::ostream* out) { *out << c.name; }

void empty_file(const scratch_directory& dir) { put_file(dir / "in", {}); }
void directory(const scratch_directory& dir) { std::filesystem::create_directory(dir / "in"); }
// The limit is 24772608 bytes, 0x17A0000, the distance from the kernel's address 0x80060000 to the
// loader's code at 0x81800000. One byte more would run into that code.
void kernel_one_past_the_limit(const scratch_directory& dir) { sized_file(dir / "in", 24772609); }
void small_kernel(const scratch_directory& dir) { put_file(dir / "in", sample_kernel(5000, sample_kind::code_like)); }
// An LZMA-alone header has 13 bytes: one for the properties, four for the dictionary size and
// eight for the uncompressed size. This file is one byte short of it.
void twelve_bytes(const scratch_directory& dir) { put_file(dir / "in", byte_buffer(12, 0x5D)); }
// LZMA packs lc, lp and pb into this byte as (pb * 5 + lp) * 9 + lc. With the largest values, 4, 4
// and 8, that gives 224, so 225 is the first byte without a meaning.
void properties_225(const scratch_directory& dir) { put_file(dir / "in", lzma_alone_stream(225, 1 << 23, 1000, byte_buffer(40))); }
void size_0(const scratch_directory& dir) { put_file(dir / "in", lzma_alone_stream(0x6D, 1 << 23, 0, byte_buffer(40))); }
void size_over_the_limit(const scratch_directory& dir) { put_file(dir / "in", lzma_alone_stream(0x6D, 1 << 23, 24772609, byte_buffer(40))); }
// 0x100000400 is 4 GiB + 1024. Its low 32 bits alone are 1024, a size that would pass the limit,
// so a check of only the low word would miss it.
void high_size_word(const scratch_directory& dir) { put_file(dir / "in", lzma_alone_stream(0x6D, 1 << 23, 0x100000400ull, byte_buffer(40))); }
// All 64 bits set is how the LZMA-alone format says that the size is unknown.
void size_unknown(const scratch_directory& dir) { put_file(dir / "in", lzma_alone_stream(0x6D, 1 << 23, UINT64_MAX, byte_buffer(40))); }
// The header claims exactly the largest size allowed, so it passes the header checks, and the file
// itself is 12 bytes below the limit. Only the code linked in front of it makes the image too
// large.
void payload_filling_the_limit(const scratch_directory& dir) {
    byte_buffer stream = lzma_alone_stream(0x6D, 1 << 23, 24772608);
    stream.resize(24772608 - 12, 0);  // with the code, the image is past the limit
    put_file(dir / "in", stream);
}

// These two lists are built at run time and refusal_cases copies them while it is built, so they
// must stay above it: objects in one source file are initialized in the order of their
// definitions.
const std::vector<std::string> kernel_in = {"--kernel", "in", "--payload-out", "p.lzma", "--bin", "l.bin", "--elf", "l.elf"};
// There is no --payload-out here because that option needs --kernel.
const std::vector<std::string> payload_in = {"--payload", "in", "--bin", "l.bin", "--elf", "l.elf"};

// Takes the list by value, so the shared kernel_in and payload_in stay as they are and the
// additions reach only the returned copy.
std::vector<std::string> with(std::vector<std::string> arguments, std::initializer_list<std::string> more) {
    arguments.insert(arguments.end(), more);
    return arguments;
}

// The script and archive rows give "." as the file, a directory that exists in every scratch
// directory. For ram_too_small, 16M is 0x01000000 while the image needs 0x018 followed by five
// more digits; these vary with the size of the code and payload, so they are left out of the
// expected text.
const refusal_case refusal_cases[] = {
    {"empty_kernel", empty_file, kernel_in, "in: kernel is empty", false},
    {"kernel_over_the_limit", kernel_one_past_the_limit, kernel_in,
     "in: kernel is 24772609 bytes, more than the limit of 24772608 bytes", false},
    {"payload_shorter_than_its_header", twelve_bytes, payload_in,
     "in: payload is 12 bytes, shorter than its 13-byte header", false},
    {"kernel_is_a_directory", directory, kernel_in, "in: is a directory, not a kernel", false},
    {"payload_is_a_directory", directory, payload_in, "in: is a directory, not a payload", false},
    {"script_is_a_directory", small_kernel, with(kernel_in, {"--script", "."}), ".: is a directory, not a linker script", false},
    {"archive_is_a_directory", small_kernel, with(kernel_in, {"--archive", "."}), ".: is a directory, not a loader archive", false},
    {"properties_225", properties_225, payload_in,
     "in: properties byte 225 is invalid (225 or more); the loader refuses it at boot", false},
    {"kernel_size_0_in_header", size_0, payload_in,
     "in: uncompressed size 0 in the header is outside 1 to 24772608 bytes; the loader refuses it at boot", false},
    {"kernel_size_over_the_limit_in_header", size_over_the_limit, payload_in,
     "in: uncompressed size 24772609 in the header is outside 1 to 24772608 bytes; the loader refuses it at boot", false},
    // The loader ignores the high word: mkimage refuses what the header claims.
    {"high_size_word_in_header", high_size_word, payload_in,
     "in: uncompressed size 4294968320 in the header is 4 GiB or more, far beyond the 24772608-byte kernel region; "
     "the loader would read only its low 32 bits (1024)", false},
    {"size_unknown_in_header", size_unknown, payload_in, "in: the header gives no uncompressed size", false},
    {"short_payload_even_when_invalid_allowed", twelve_bytes, with(payload_in, {"--allow-invalid-payload"}),
     "in: payload is 12 bytes, shorter than its 13-byte header", false},
    {"missing_script", small_kernel, with(kernel_in, {"--script", "none.ld"}), "none.ld: no such file", false},
    {"missing_tools", small_kernel, with(kernel_in, {"--script", LOADER_SCRIPT_PATH, "--cross-prefix", "/none/x-"}),
     "/none/x-objcopy: cannot run: No such file or directory", true},
    {"ram_too_small", small_kernel, with(kernel_in, {"--ram-size", "16M"}),
     "the image needs 0x018", true},
    // Refused by the linker script's assertion or by mkimage's own check,
    // whichever comes first.
    {"image_over_the_limit", payload_filling_the_limit, payload_in, "", true},
};

// Each row becomes a test of its own, so one that is skipped for want of the loader does not hide
// the others.
class mkimage_refusal : public testing::TestWithParam<refusal_case> {};

TEST_P(mkimage_refusal, fails_and_writes_nothing) {
    const refusal_case& c = GetParam();
    // GTEST_SKIP inside the macro returns from the function it stands in, so this must be in the
    // test body itself, ahead of any work.
    if (c.needs_link) REQUIRE_LOADER();
    scratch_directory dir;
    c.make_input(dir);
    const run_result result = run_program(mkimage, c.arguments, dir.path());
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_TRUE(contains(result.err, std::string("mkimage: ") + c.error)) << result.err;
    // The input must be the only entry left: a finished output from an early step counts as a
    // failure just as a forgotten temporary does.
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"in"});
}

INSTANTIATE_TEST_SUITE_P(inputs, mkimage_refusal, testing::ValuesIn(refusal_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Without --bin or --elf there is no link, so the script "none", which does not exist, must not
// matter. For the same reason this test runs without the loader's build.
TEST(mkimage_compress_only, writes_just_the_payload) {
    scratch_directory dir;
    const byte_buffer kernel = sample_kernel(70001, sample_kind::code_like);
    put_file(dir / "kernel", kernel);
    const run_result result =
        run_program(mkimage, {"--kernel", "kernel", "--payload-out", "k.lzma", "--script", "none"}, dir.path());
    ASSERT_EQ(result.exit_status, 0) << result.err;
    // The vectors are compared in order, with the names sorted by byte: "k.lzma" comes before
    // "kernel" because '.' is less than 'e'.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"k.lzma", "kernel"}));
    const byte_buffer payload = file_bytes(dir / "k.lzma");
    EXPECT_TRUE(contains(result.out, "kernel kernel: 70001 bytes, compressed to " + std::to_string(payload.size())))
        << result.out;
    // The first byte of the stream holds the LZMA properties. The hand-made headers above use the
    // same 0x6D where the properties are not what is being tested.
    EXPECT_EQ(payload[0], 0x6D);
}

// The values that mkimage's memory map reports, by region name.
std::map<std::string, std::pair<uint64_t, uint64_t>> printed_regions(const std::string& out) {
    std::map<std::string, std::pair<uint64_t, uint64_t>> regions;
    // Matches a name in lower case that may contain spaces, then start and end in upper-case
    // hexadecimal, then a decimal column. A line "kernel region 0x80060000 0x80061388 5000" gives
    // {0x80060000, 0x80061388} under "kernel region". Lines of another shape are passed over, so a
    // changed format shows up as missing regions.
    const std::regex line(R"(([a-z][a-z ]*[a-z]) +0x([0-9A-F]{8,}) +0x([0-9A-F]{8,}) +\d+)");
    for (std::sregex_iterator it(out.begin(), out.end(), line), end; it != end; ++it)
        regions[(*it)[1]] = {std::stoull((*it)[2], nullptr, 16), std::stoull((*it)[3], nullptr, 16)};
    return regions;
}

// Copies of what the tests compare, so that nothing here points into libelf's memory once the
// descriptor is closed. In both maps a later entry replaces an earlier one of the same name.
struct elf_view {
    GElf_Ehdr header;
    std::vector<GElf_Phdr> segments;
    std::map<std::string, GElf_Shdr> sections;
    std::map<std::string, GElf_Sym> symbols;
    byte_buffer text;
};

// Reads the ELF file with libelf, an independent reader.
elf_view read_with_libelf(byte_buffer& file) {
    // The braces zero the header, so the early return below hands back defined values.
    elf_view view{};
    // libelf requires this call before it opens anything.
    elf_version(EV_CURRENT);
    // elf_memory reads the caller's buffer in place and takes a pointer to non-const, which is why
    // `file` is not a const reference. The buffer must outlive `elf`.
    Elf* elf = elf_memory(reinterpret_cast<char*>(file.data()), file.size());
    EXPECT_NE(elf, nullptr);
    // An ASSERT cannot be used in a function that returns a value, so the failure is recorded
    // above and the function leaves by hand.
    if (!elf) return view;
    gelf_getehdr(elf, &view.header);
    size_t count = 0, names = 0;
    elf_getphdrnum(elf, &count);
    for (size_t i = 0; i < count; ++i) {
        GElf_Phdr segment;
        gelf_getphdr(elf, static_cast<int>(i), &segment);
        view.segments.push_back(segment);
    }
    // Section names are offsets into one string table; this finds the index of the section holding
    // it.
    elf_getshdrstrndx(elf, &names);
    // Passing a null section asks for the first one, and a null result ends the walk. The reserved
    // section 0 is not visited.
    for (Elf_Scn* section = nullptr; (section = elf_nextscn(elf, section));) {
        GElf_Shdr header;
        gelf_getshdr(section, &header);
        const std::string name = elf_strptr(elf, names, header.sh_name);
        view.sections[name] = header;
        Elf_Data* data = elf_getdata(section, nullptr);
        if (name == ".text" && data) {
            const auto* bytes = static_cast<const uint8_t*>(data->d_buf);
            // The bytes are copied because elf_end may free the data they come from.
            view.text.assign(bytes, bytes + data->d_size);
        }
        if (header.sh_type == SHT_SYMTAB && data)
            for (size_t s = 0; s < header.sh_size / header.sh_entsize; ++s) {
                // The number of symbols is the table's size over the size of one entry: 160 bytes
                // of 16-byte entries are 10 symbols. A symbol table's sh_link is the index of the
                // string table with its names.
                GElf_Sym symbol;
                gelf_getsym(data, static_cast<int>(s), &symbol);
                view.symbols[elf_strptr(elf, header.sh_link, symbol.st_name)] = symbol;
            }
    }
    elf_end(elf);
    return view;
}

// Base of the tests that need a real link. A skip in SetUp keeps GoogleTest from running the test
// body, so the tests themselves need no check of their own.
class mkimage_link : public testing::Test {
protected:
    void SetUp() override { REQUIRE_LOADER(); }
};

// Checks one link from several sides: the flat image against the payload, the printed memory map
// against both, then the ELF file against the image, and last the opinion of two outside tools on
// the ELF file.
TEST_F(mkimage_link, builds_a_consistent_image_and_elf_file) {
    scratch_directory dir;
    const byte_buffer kernel = sample_kernel(2 << 20, sample_kind::code_like);
    put_file(dir / "kernel", kernel);
    const run_result result = run_program(
        mkimage, {"--kernel", "kernel", "--payload-out", "k.lzma", "--bin", "l.bin", "--elf", "l.elf", "--ram-size", "32M"},
        dir.path());
    // Later steps read the output files, so a failed run has to end the test here.
    ASSERT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"k.lzma", "kernel", "l.bin", "l.elf"}));

    const byte_buffer payload = file_bytes(dir / "k.lzma");
    const byte_buffer image = file_bytes(dir / "l.bin");
    byte_buffer elf_file = file_bytes(dir / "l.elf");
    const uint64_t size = image.size();

    // The image ends with the payload, byte for byte, and the payload holds the kernel.
    ASSERT_GT(image.size(), payload.size());
    EXPECT_TRUE(std::equal(payload.begin(), payload.end(), image.end() - static_cast<ptrdiff_t>(payload.size())));
    EXPECT_TRUE(lzma_alone_decode(payload) == kernel);

    auto regions = printed_regions(result.out);
    // The image starts at 0x81800000 and the payload is its last part, so the payload's end must
    // be the start plus the file size. A gap or trailing fill would break the equality.
    EXPECT_EQ(regions["payload"].second, 0x81800000 + size) << result.out;  // payload_end
    EXPECT_EQ(regions["payload"].second - regions["payload"].first, payload.size());
    // The region covers the unpacked kernel, not the payload: 2 MiB from 0x80060000 end at
    // 0x80260000.
    EXPECT_EQ(regions["kernel region"], (std::pair<uint64_t, uint64_t>{0x80060000, 0x80060000 + kernel.size()}));
    EXPECT_EQ(regions["code"].first, 0x81800000u);
    // The messages block opens with the empty string: a zero word, not fill.
    const size_t messages_offset = regions["messages"].first - 0x81800000;
    // Also guards the iterators below. If the map had no "messages" line, the lookup would give 0
    // and the subtraction would wrap to a huge offset, which fails here.
    ASSERT_LT(messages_offset + 4, image.size());
    EXPECT_EQ(byte_buffer(image.begin() + messages_offset, image.begin() + messages_offset + 4), byte_buffer(4, 0));

    const elf_view elf = read_with_libelf(elf_file);
    // Must be an ASSERT, as the next line takes element 0.
    ASSERT_EQ(elf.segments.size(), 1u);
    const GElf_Phdr& segment = elf.segments[0];
    EXPECT_EQ(segment.p_type, PT_LOAD);
    EXPECT_EQ(segment.p_offset, 0x1000u);
    // The segment is placed at the start of the kernel region, although the memory map puts the
    // code at 0x81800000.
    EXPECT_EQ(segment.p_vaddr, 0x80060000u);
    EXPECT_EQ(segment.p_paddr, 0x80060000u);
    // PF_R (4) plus PF_X (1): readable and executable, not writable.
    EXPECT_EQ(segment.p_flags, 5u);
    EXPECT_EQ(segment.p_filesz, size);
    // Equal to the size in the file, so the segment asks for no zeroed memory after its data.
    EXPECT_EQ(segment.p_memsz, size);
    EXPECT_TRUE(byte_buffer(elf_file.begin() + 0x1000, elf_file.begin() + 0x1000 + static_cast<ptrdiff_t>(size)) == image)
        << "the ELF segment differs from the flat image";
    EXPECT_EQ(elf.sections.at(".text").sh_size, size);
    EXPECT_TRUE(elf.text == image);
    // This symbol's value is the size itself and not the address of a place that holds it. at()
    // throws when a name is missing, which fails the test instead of comparing with zeros.
    EXPECT_EQ(elf.symbols.at("_binary_loader_bin_size").st_value, size);
    EXPECT_EQ(elf.symbols.at("_binary_loader_bin_end").st_value - elf.symbols.at("_binary_loader_bin_start").st_value,
              size);
    EXPECT_EQ(elf.symbols.at("startup").st_value, elf.header.e_entry);

    const run_result readelf = run_program("/usr/bin/readelf", {"-a", "-W", "l.elf"}, dir.path());
    EXPECT_EQ(readelf.exit_status, 0);
    // readelf reports damage it can read past as warnings on standard error, so an empty one says
    // more than the exit status.
    EXPECT_EQ(readelf.err, "");
    // The file must pass both the strict check and the one with --gnu-ld, which makes allowances
    // for files from the GNU linker.
    for (const std::vector<std::string>& flags : {std::vector<std::string>{}, std::vector<std::string>{"--gnu-ld"}}) {
        const run_result lint = run_program("/usr/bin/eu-elflint", with(flags, {"l.elf"}), dir.path());
        EXPECT_EQ(lint.exit_status, 0) << lint.out << lint.err;
        EXPECT_EQ(lint.out, "No errors\n") << lint.err;
    }
}

// The runs differ in their directory and moment, while kernel and arguments are the same. A time
// stamp, a temporary's name or an absolute path in either output could make the files differ.
TEST_F(mkimage_link, gives_the_same_bytes_for_the_same_kernel) {
    scratch_directory first, second;
    const byte_buffer kernel = sample_kernel(300000, sample_kind::code_like);
    for (const scratch_directory* dir : {&first, &second}) {
        put_file(*dir / "kernel", kernel);
        const run_result result =
            run_program(mkimage, {"--kernel", "kernel", "--bin", "l.bin", "--elf", "l.elf"}, dir->path());
        ASSERT_EQ(result.exit_status, 0) << result.err;
    }
    EXPECT_TRUE(file_bytes(first / "l.bin") == file_bytes(second / "l.bin"));
    EXPECT_TRUE(file_bytes(first / "l.elf") == file_bytes(second / "l.elf"));
}

// --ram-size is decimal or hexadecimal: a leading zero makes no octal. The
// image of a small kernel needs a little more than 24 MiB of RAM.
struct ram_size_case {
    const char* name;
    // Handed to --ram-size exactly as written.
    const char* size;
    bool enough;
};

void PrintTo(const ram_size_case& c, std::ostream* out) { *out << c.name; }

// 030M read as decimal is 30 MiB, 31457280 bytes, the same as 0x1E00000. Read as octal it would be
// 24 MiB, 25165824 bytes, which the last row shows to be too little.
const ram_size_case ram_size_cases[] = {
    {"leading_zero_is_decimal", "030M", true},
    {"hexadecimal", "0x1E00000", true},
    {"what_030M_read_as_octal_was", "25165824", false},
};

// The parameter comes through WithParamInterface because mkimage_link is already a testing::Test;
// TestWithParam would bring in a second one.
class mkimage_ram_size : public mkimage_link, public testing::WithParamInterface<ram_size_case> {};

TEST_P(mkimage_ram_size, is_read_as_written) {
    scratch_directory dir;
    put_file(dir / "kernel", sample_kernel(5000, sample_kind::code_like));
    const run_result result =
        run_program(mkimage, {"--kernel", "kernel", "--bin", "l.bin", "--ram-size", GetParam().size}, dir.path());
    if (GetParam().enough) {
        EXPECT_EQ(result.exit_status, 0) << result.err;
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"kernel", "l.bin"}));
    } else {
        EXPECT_EQ(result.exit_status, 1);
        // 25165824 is 0x01800000, so the message also proves that the decimal number was read
        // correctly.
        EXPECT_TRUE(contains(result.err, "the board has 0x01800000 (--ram-size)")) << result.err;
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"kernel"});
    }
}

INSTANTIATE_TEST_SUITE_P(sizes, mkimage_ram_size, testing::ValuesIn(ram_size_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A ready-made stream is linked as it is, whatever its length: nothing is
// appended to the image, and the ELF file fills up to the next word itself.
class ready_made_payload : public mkimage_link, public testing::WithParamInterface<size_t> {};

// The parameter is the number of data bytes after the 13-byte header. Lengths 0 to 3 give streams
// of 13 to 16 bytes, one for each remainder modulo 4.
TEST_P(ready_made_payload, becomes_the_end_of_the_image_unchanged) {
    scratch_directory dir;
    // The data is random, and for length 0 there is none, so the stream cannot yield the 3000
    // bytes its header claims. The link must succeed all the same.
    const byte_buffer stream = lzma_alone_stream(0x5D, 0x1000, 3000, sample_kernel(GetParam(), sample_kind::random));
    put_file(dir / "in", stream);
    const run_result result = run_program(mkimage, payload_in, dir.path());
    ASSERT_EQ(result.exit_status, 0) << result.err;
    const byte_buffer image = file_bytes(dir / "l.bin");
    const byte_buffer elf_file = file_bytes(dir / "l.elf");
    ASSERT_GT(image.size(), stream.size());
    EXPECT_TRUE(std::equal(stream.begin(), stream.end(), image.end() - static_cast<ptrdiff_t>(stream.size())));
    EXPECT_EQ(printed_regions(result.out)["payload"].second, 0x81800000 + image.size());
    const size_t image_end = 0x1000 + image.size();
    // The loop below reads up to three bytes past the image, so the file must be long enough
    // first.
    ASSERT_GE(elf_file.size(), image_end + 3);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), elf_file.begin() + 0x1000));
    // An image ending at file offset 0x2001 has its fill checked at 0x2001, 0x2002 and 0x2003; one
    // that ends on a word boundary has none to check.
    for (size_t i = image_end; i % 4 != 0; ++i) EXPECT_EQ(elf_file[i], 0) << "fill byte at " << i;
}

INSTANTIATE_TEST_SUITE_P(data_lengths, ready_made_payload, testing::Values(0, 1, 2, 3, 4, 1001));

struct accepted_invalid_case {
    const char* name;
    void (*make_input)(const scratch_directory&);
    const char* warning;
    // Whether the printed memory map has a line for the probability area.
    bool probability_area;
};

void PrintTo(const accepted_invalid_case& c, std::ostream* out) { *out << c.name; }

// The same inputs are refused in refusal_cases without the option. LZMA derives the number of
// probabilities from lc and lp, which properties byte 225 does not validly give, so that row
// expects no such area; the other rows have a valid byte and only a bad size.
const accepted_invalid_case accepted_invalid_cases[] = {
    {"properties_225", properties_225, "in: properties byte 225 is invalid", false},
    {"size_0", size_0, "in: uncompressed size 0 in the header is outside", true},
    {"size_over_the_limit", size_over_the_limit, "in: uncompressed size 24772609", true},
    {"high_size_word", high_size_word, "in: uncompressed size 4294968320", true},
};

class mkimage_allow_invalid : public mkimage_link, public testing::WithParamInterface<accepted_invalid_case> {};

TEST_P(mkimage_allow_invalid, links_headers_the_loader_refuses) {
    scratch_directory dir;
    GetParam().make_input(dir);
    const run_result result = run_program(mkimage, with(payload_in, {"--allow-invalid-payload"}), dir.path());
    ASSERT_EQ(result.exit_status, 0) << result.err;
    // An accepted problem is reported as a warning on standard output, in the words that the
    // refusal uses.
    EXPECT_TRUE(contains(result.out, std::string("warning: ") + GetParam().warning)) << result.out;
    EXPECT_EQ(printed_regions(result.out).count("probability area"), GetParam().probability_area ? 1u : 0u);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"in", "l.bin", "l.elf"}));
    const byte_buffer stream = file_bytes(dir / "in");
    const byte_buffer image = file_bytes(dir / "l.bin");
    // The option changes only the verdict: the bad header must reach the image unrepaired.
    EXPECT_TRUE(std::equal(stream.begin(), stream.end(), image.end() - static_cast<ptrdiff_t>(stream.size())));
}

INSTANTIATE_TEST_SUITE_P(headers, mkimage_allow_invalid, testing::ValuesIn(accepted_invalid_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
