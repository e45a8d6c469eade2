// mkimage's outputs against what already exists under their names: an input,
// another output, a directory, a device, a symbolic link; names up to the
// longest a file system takes; and a report that standard output cannot take.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <string>

#include "mkimage_support.h"
#include "test_support.h"

namespace {

// Every entry below `dir` with what it holds: a file's bytes, a link's
// target, or its kind. A refused run must leave this exactly as it was.
std::map<std::string, std::string> snapshot(const std::filesystem::path& dir) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        const std::string name = entry.path().lexically_relative(dir);
        switch (entry.symlink_status().type()) {
        case std::filesystem::file_type::symlink:
            entries[name] = "link to " + std::filesystem::read_symlink(entry.path()).string();
            break;
        case std::filesystem::file_type::regular: {
            const byte_buffer bytes = file_bytes(entry.path());
            entries[name] = std::string(bytes.begin(), bytes.end());
            break;
        }
        case std::filesystem::file_type::directory: entries[name] = "directory"; break;
        default: entries[name] = "special file"; break;
        }
    }
    return entries;
}

const byte_buffer old_bytes = {'o', 'l', 'd'};

// A kernel "k" with a hard link "k.hard" and a symbolic link "k.link"; a
// payload "p.lzma", a script "s.ld" and an archive "l.a"; an earlier output
// "out" with "out.hard" and "out.link"; and "new.link", a link to the name
// "new", which does not exist.
void clash_files(const scratch_directory& dir) {
    put_file(dir / "k", sample_kernel(5000, sample_kind::code_like));
    std::filesystem::create_hard_link(dir / "k", dir / "k.hard");
    std::filesystem::create_symlink("k", dir / "k.link");
    put_file(dir / "p.lzma", lzma_alone_stream(0x5D, 0x1000, 3000, byte_buffer(20)));
    put_file(dir / "s.ld", old_bytes);
    put_file(dir / "l.a", old_bytes);
    put_file(dir / "out", old_bytes);
    std::filesystem::create_hard_link(dir / "out", dir / "out.hard");
    std::filesystem::create_symlink("out", dir / "out.link");
    std::filesystem::create_symlink("new", dir / "new.link");
}

struct clash_case {
    const char* name;
    std::vector<std::string> arguments;
    const char* error;
};

void PrintTo(const clash_case& c, std::ostream* out) { *out << c.name; }

const clash_case clash_cases[] = {
    {"bin_is_the_kernel", {"--kernel", "k", "--bin", "k"}, "--bin k is the same file as --kernel k"},
    {"payload_out_is_the_kernel_by_another_path", {"--kernel", "./k", "--payload-out", "k"},
     "--payload-out k is the same file as --kernel ./k"},
    {"elf_is_a_hard_link_of_the_kernel", {"--kernel", "k", "--elf", "k.hard"},
     "--elf k.hard is the same file as --kernel k"},
    {"bin_is_a_symbolic_link_to_the_kernel", {"--kernel", "k", "--bin", "k.link"},
     "--bin k.link is the same file as --kernel k"},
    {"kernel_is_a_symbolic_link_to_the_bin", {"--kernel", "k.link", "--bin", "k"},
     "--bin k is the same file as --kernel k.link"},
    {"elf_is_the_payload", {"--payload", "p.lzma", "--elf", "p.lzma"},
     "--elf p.lzma is the same file as --payload p.lzma"},
    {"bin_is_the_archive", {"--kernel", "k", "--bin", "l.a", "--script", "s.ld", "--archive", "l.a"},
     "--bin l.a is the same file as --archive l.a"},
    {"elf_is_the_script", {"--kernel", "k", "--elf", "./s.ld", "--script", "s.ld", "--archive", "l.a"},
     "--elf ./s.ld is the same file as --script s.ld"},
    {"outputs_are_hard_links", {"--kernel", "k", "--bin", "out", "--elf", "out.hard"},
     "one file named for two outputs: --bin out and --elf out.hard"},
    {"output_and_a_link_to_it", {"--kernel", "k", "--payload-out", "out", "--bin", "out.link"},
     "one file named for two outputs: --payload-out out and --bin out.link"},
    {"new_name_and_a_link_to_it", {"--kernel", "k", "--bin", "new.link", "--elf", "new"},
     "one file named for two outputs: --bin new.link and --elf new"},
};

class mkimage_output_clash : public testing::TestWithParam<clash_case> {};

TEST_P(mkimage_output_clash, is_a_usage_error_that_changes_nothing) {
    scratch_directory dir;
    clash_files(dir);
    const auto before = snapshot(dir.path());
    const run_result result = run_program(mkimage, GetParam().arguments, dir.path());
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_TRUE(contains(result.err, std::string("mkimage: ") + GetParam().error)) << result.err;
    EXPECT_TRUE(snapshot(dir.path()) == before);
}

INSTANTIATE_TEST_SUITE_P(names, mkimage_output_clash, testing::ValuesIn(clash_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// An output name that cannot become a regular file holding the output. The
// kernel "none" does not exist: the output's error comes first, as every
// output is checked before the kernel is read, compressed and linked.
struct unusable_output_case {
    const char* name;
    bool (*make)(const scratch_directory&);  // false: this system cannot make it
    std::string output;
    const char* error;
};

void PrintTo(const unusable_output_case& c, std::ostream* out) { *out << c.name; }

bool nothing(const scratch_directory&) { return true; }
bool directory(const scratch_directory& dir) { return std::filesystem::create_directory(dir / "D"); }
bool fifo(const scratch_directory& dir) { return ::mkfifo((dir / "F").c_str(), 0644) == 0; }
// /dev/null's device number under another name: a test that fails replaces this one, not /dev/null.
bool null_device(const scratch_directory& dir) {
    return ::mknod((dir / "N").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
}
bool link_to_a_directory(const scratch_directory& dir) {
    std::filesystem::create_symlink("D", dir / "L");
    return directory(dir);
}
bool link_loop(const scratch_directory& dir) {
    std::filesystem::create_symlink("loop", dir / "loop");
    return true;
}

const unusable_output_case unusable_output_cases[] = {
    {"directory", directory, "D", "D: is a directory; an output must be a regular file or a new name"},
    {"fifo", fifo, "F", "F: is a FIFO; an output must be a regular file or a new name"},
    {"device", null_device, "N", "N: is a character device; an output must be a regular file or a new name"},
    {"link_to_a_directory", link_to_a_directory, "L", "L (a link to D): is a directory; an output must be"},
    {"link_loop", link_loop, "loop", "loop: Too many levels of symbolic links"},
    {"missing_directory", nothing, "missing/x",
     "missing/x: cannot create a file next to it: No such file or directory"},
    {"name_of_a_directory", nothing, "new/", "new/: names a directory; an output must be"},
    {"name_too_long", nothing, std::string(256, 'n'), ": File name too long"},
};

class mkimage_unusable_output : public testing::TestWithParam<unusable_output_case> {};

// Two earlier outputs, renamed into place first before the fix, stay as they were.
TEST_P(mkimage_unusable_output, is_refused_before_any_work_and_keeps_the_earlier_outputs) {
    scratch_directory dir;
    if (!GetParam().make(dir)) GTEST_SKIP() << "cannot make the fixture here: " << std::strerror(errno);
    put_file(dir / "keep.lzma", old_bytes);
    put_file(dir / "keep.bin", old_bytes);
    const auto before = snapshot(dir.path());
    const run_result result = run_program(
        mkimage, {"--kernel", "none", "--payload-out", "keep.lzma", "--bin", "keep.bin", "--elf", GetParam().output},
        dir.path());
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_TRUE(contains(result.err, GetParam().error)) << result.err;
    EXPECT_TRUE(snapshot(dir.path()) == before) << "an output was changed or a temporary was left";
}

INSTANTIATE_TEST_SUITE_P(names, mkimage_unusable_output, testing::ValuesIn(unusable_output_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A symbolic link as an output stays, and the file at the end of its chain
// gets the output, as binutils does it.
struct linked_output_case {
    const char* name;
    void (*make)(const scratch_directory&);
    const char* target;  // what "out.lzma" leads to
};

void PrintTo(const linked_output_case& c, std::ostream* out) { *out << c.name; }

void link_to_an_earlier_output(const scratch_directory& dir) {
    put_file(dir / "real.lzma", old_bytes);
    std::filesystem::create_symlink("real.lzma", dir / "out.lzma");
}
void dangling_link(const scratch_directory& dir) { std::filesystem::create_symlink("real.lzma", dir / "out.lzma"); }
// Each relative link is read from its own directory.
void chain_through_another_directory(const scratch_directory& dir) {
    std::filesystem::create_directory(dir / "sub");
    std::filesystem::create_symlink("sub/mid.lzma", dir / "out.lzma");
    std::filesystem::create_symlink("../real.lzma", dir / "sub" / "mid.lzma");
    put_file(dir / "real.lzma", old_bytes);
}
void absolute_link_into_another_directory(const scratch_directory& dir) {
    std::filesystem::create_directory(dir / "sub");
    std::filesystem::create_symlink(dir / "sub" / "real.lzma", dir / "out.lzma");
}

const linked_output_case linked_output_cases[] = {
    {"link_to_an_earlier_output", link_to_an_earlier_output, "real.lzma"},
    {"dangling_link", dangling_link, "real.lzma"},
    {"chain_through_another_directory", chain_through_another_directory, "real.lzma"},
    {"absolute_link_into_another_directory", absolute_link_into_another_directory, "sub/real.lzma"},
};

class mkimage_linked_output : public testing::TestWithParam<linked_output_case> {};

TEST_P(mkimage_linked_output, replaces_the_file_the_link_leads_to) {
    scratch_directory dir;
    const byte_buffer kernel = sample_kernel(5000, sample_kind::code_like);
    put_file(dir / "k", kernel);
    GetParam().make(dir);
    auto expected = snapshot(dir.path());
    const run_result result = run_program(mkimage, {"--kernel", "k", "--payload-out", "out.lzma"}, dir.path());
    ASSERT_EQ(result.exit_status, 0) << result.err;
    const byte_buffer payload = file_bytes(dir / GetParam().target);
    EXPECT_TRUE(lzma_alone_decode(payload) == kernel);
    expected[GetParam().target] = std::string(payload.begin(), payload.end());
    EXPECT_TRUE(snapshot(dir.path()) == expected) << "a link was replaced or a temporary was left";
}

INSTANTIATE_TEST_SUITE_P(links, mkimage_linked_output, testing::ValuesIn(linked_output_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The temporary beside an output has a short name of its own, so the
// longest names that a file system takes work too.
class mkimage_long_name : public testing::TestWithParam<size_t> {};

TEST_P(mkimage_long_name, is_written) {
    scratch_directory dir;
    const byte_buffer kernel = sample_kernel(5000, sample_kind::code_like);
    put_file(dir / "k", kernel);
    const std::string name(GetParam(), 'n');
    const run_result result = run_program(mkimage, {"--kernel", "k", "--payload-out", name}, dir.path());
    ASSERT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"k", name}));
    EXPECT_TRUE(lzma_alone_decode(file_bytes(dir / name)) == kernel);
}

INSTANTIATE_TEST_SUITE_P(lengths, mkimage_long_name, testing::Values(247, 248, 255));

// What mkimage prints must reach standard output. When it cannot, the run
// fails, but outputs already complete and in place stay.
struct lost_report_case {
    const char* name;
    std::vector<std::string> arguments;
    std::vector<std::string> entries;
};

void PrintTo(const lost_report_case& c, std::ostream* out) { *out << c.name; }

const lost_report_case lost_report_cases[] = {
    {"help", {"--help"}, {"k"}},
    {"compression_report", {"--kernel", "k", "--payload-out", "k.lzma"}, {"k", "k.lzma"}},
};

class mkimage_full_stdout : public testing::TestWithParam<lost_report_case> {};

TEST_P(mkimage_full_stdout, is_a_write_error) {
    scratch_directory dir;
    const byte_buffer kernel = sample_kernel(5000, sample_kind::code_like);
    put_file(dir / "k", kernel);
    const run_result result = run_program(mkimage, GetParam().arguments, dir.path(), {{}, "/dev/full"});
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.err, "mkimage: write error on standard output: No space left on device\n");
    EXPECT_EQ(dir.entries(), GetParam().entries);
    if (std::filesystem::exists(dir / "k.lzma")) {
        EXPECT_TRUE(lzma_alone_decode(file_bytes(dir / "k.lzma")) == kernel);
    }
}

INSTANTIATE_TEST_SUITE_P(reports, mkimage_full_stdout, testing::ValuesIn(lost_report_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
