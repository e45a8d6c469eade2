// Inputs read whole within a limit; outputs written whole or not at all.
#include "image/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "image/error.h"
#include "test_support.h"

namespace {

// Runs the action and returns the text of the image_error it throws. An exception of another type
// passes through and fails the test; an action that throws nothing yields "no error", which then
// shows up in the failed expectation.
std::string error_of(auto&& action) {
    try {
        action();
    } catch (const image_error& error) {
        return error.what();
    }
    return "no error";
}

TEST(write_files, writes_every_file_whole_with_the_usual_mode) {
    scratch_directory dir;
    const byte_buffer a(100000, 0x11), b = {1, 2, 3};
    // The old file is longer than its replacement, 500 bytes against 3, so an overwrite that did
    // not truncate would leave a tail of 0xFF and fail the comparison below.
    put_file(dir / "b.bin", byte_buffer(500, 0xFF));  // replaced
    write_files({{dir / "a.bin", a}, {dir / "b.bin", b}});
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"a.bin", "b.bin"}));
    EXPECT_TRUE(file_bytes(dir / "a.bin") == a);
    EXPECT_TRUE(file_bytes(dir / "b.bin") == b);
    // umask can only be read by setting it, so it is set to 0 and put back at once. With a mask of
    // 022 the expected mode is 0666 & ~022 = 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat status;
    ASSERT_EQ(::stat((dir / "a.bin").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0666 & ~mask);
}

TEST(write_files, leaves_nothing_when_one_output_cannot_be_written) {
    scratch_directory dir;
    const byte_buffer old_contents = {9, 9, 9};
    put_file(dir / "kept.bin", old_contents);
    const byte_buffer bytes(4096, 0x42);
    const std::string error = error_of([&] {
        // The directory "missing" does not exist, so the last output fails while the two before it
        // are good: new.bin must not appear and kept.bin must keep its old bytes.
        write_files({{dir / "new.bin", bytes}, {dir / "kept.bin", bytes}, {dir / "missing" / "x.bin", bytes}});
    });
    EXPECT_NE(error.find("missing/x.bin: cannot create a file next to it"), std::string::npos) << error;
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"kept.bin"})) << "a temporary or an output was left";
    EXPECT_TRUE(file_bytes(dir / "kept.bin") == old_contents);
}

// The immutable attribute, which makes a rename onto the file fail even for
// root: a fault that no check before the renames can see. Cleared again when
// the object goes; ok() is false where the file system lacks it.
class immutable_file {
public:
    explicit immutable_file(const std::filesystem::path& path) : path_(path) { ok_ = set(true); }
    ~immutable_file() {
        if (ok_) set(false);
    }
    bool ok() const { return ok_; }

private:
    bool set(bool on) {
        // Read-only access is enough for both ioctls, and a file that is already immutable could
        // not be opened for writing when the attribute is to be cleared.
        const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        int flags = 0;
        // The flags are read first and only the immutable bit is changed, so the file's other
        // attributes survive. If the read fails, nothing is written back.
        bool done = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        if (fd >= 0) ::close(fd);
        return done;
    }
    std::filesystem::path path_;
    bool ok_;
};

TEST(write_files, restores_the_earlier_outputs_when_a_rename_fails) {
    scratch_directory dir;
    const byte_buffer old_contents = {9, 9, 9}, bytes(4096, 0x42);
    put_file(dir / "earlier.bin", old_contents);
    put_file(dir / "fixed.bin", old_contents);
    // Declared after dir and so destroyed before it: the attribute is cleared before the scratch
    // directory goes, since an immutable file cannot be unlinked.
    const immutable_file fixed(dir / "fixed.bin");
    if (!fixed.ok()) GTEST_SKIP() << "no immutable attribute here: " << std::strerror(errno);
    // The list holds both kinds of earlier output: earlier.bin had contents that must come back,
    // new.bin had none and must be gone.
    const std::string error = error_of(
        [&] { write_files({{dir / "earlier.bin", bytes}, {dir / "new.bin", bytes}, {dir / "fixed.bin", bytes}}); });
    EXPECT_NE(error.find("fixed.bin: cannot replace: Operation not permitted"), std::string::npos) << error;
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"earlier.bin", "fixed.bin"}))
        << "a temporary or an output was left";
    EXPECT_TRUE(file_bytes(dir / "earlier.bin") == old_contents);
    EXPECT_TRUE(file_bytes(dir / "fixed.bin") == old_contents);
}

TEST(read_file, reads_the_whole_file) {
    scratch_directory dir;
    const byte_buffer bytes = sample_kernel(200000, sample_kind::random);
    // The limit equals the file's size, so this also shows that the limit is inclusive.
    put_file(dir / "k", bytes);
    EXPECT_TRUE(read_file(dir / "k", 200000, "kernel") == bytes);
}

struct read_failure_case {
    const char* name;
    const char* path;  // relative to a scratch directory holding a 10-byte file "ten" and a directory "dir"
    uint64_t limit;
    const char* error;
};

void PrintTo(const read_failure_case& c, std::ostream* out) { *out << c.name; }

// /dev/zero never ends and has no size to compare beforehand, so its message can name only the
// limit, while the 10-byte file's message names both numbers.
const read_failure_case read_failures[] = {
    {"missing", "none", 100, "none: cannot open: No such file or directory"},
    {"directory", "dir", 100, "dir: is a directory, not a kernel"},
    {"one_byte_over", "ten", 9, "ten: kernel is 10 bytes, more than the limit of 9 bytes"},
    {"endless_stream", "/dev/zero", 70000, "/dev/zero: kernel is more than the limit of 70000 bytes"},
};

class read_file_failure : public testing::TestWithParam<read_failure_case> {};

TEST_P(read_file_failure, names_the_input_and_the_problem) {
    scratch_directory dir;
    put_file(dir / "ten", byte_buffer(10, 1));
    std::filesystem::create_directory(dir / "dir");
    const std::filesystem::path path = GetParam().path[0] == '/' ? GetParam().path : dir / GetParam().path;
    const std::string error = error_of([&] { read_file(path, GetParam().limit, "kernel"); });
    // Only part of the message is matched, because relative cases are reported under a scratch
    // directory whose path is not known in advance.
    EXPECT_NE(error.find(GetParam().error), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(inputs, read_file_failure, testing::ValuesIn(read_failures),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
