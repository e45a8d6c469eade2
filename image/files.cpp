/*
 * Reads whole input files under a size limit and replaces output files as a set. write_files first
 * writes and syncs a temporary file beside each target and starts renaming only once all are
 * complete, so a failure up to then leaves the targets as they were. If a rename fails, the
 * remaining temporaries and the targets already renamed are removed.
 */
#include "image/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "image/error.h"

namespace {

std::string system_error(const std::filesystem::path& path, const char* action) {
    return path.string() + ": " + action + ": " + std::strerror(errno);
}

struct fd_guard {
    int fd;
    ~fd_guard() {
        if (fd >= 0) ::close(fd);
    }
};

std::filesystem::path directory_of(const std::filesystem::path& path) {
    return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

void write_all(int fd, byte_view bytes, const std::filesystem::path& path) {
    // write may take fewer bytes than asked, so the loop goes on with the rest; an interrupted
    // call is repeated.
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            throw image_error(system_error(path, "cannot write"));
        }
        bytes = bytes.subspan(static_cast<size_t>(written));
    }
}

mode_t creation_mode() {
    // umask returns the old mask only while setting a new one, so it is set to 0 and put back. A
    // mask of 022 gives mode 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// The temporary file, written and synced; its name is returned.
std::filesystem::path write_temporary(const output_file& file, mode_t mode) {
    // Placed in the target's directory, because rename cannot cross file systems. mkostemp fills
    // in the XXXXXX in place, so `name` then holds the real name.
    std::string name = (directory_of(file.path) / ("." + file.path.filename().string() + ".XXXXXX")).string();
    fd_guard out{::mkostemp(name.data(), O_CLOEXEC)};
    if (out.fd < 0) throw image_error(system_error(file.path, "cannot create a file next to it"));
    try {
        write_all(out.fd, file.bytes, file.path);
        if (::fchmod(out.fd, mode) != 0) throw image_error(system_error(file.path, "cannot set its mode"));
        if (::fsync(out.fd) != 0) throw image_error(system_error(file.path, "cannot sync"));
        const int fd = out.fd;
        // Given up first, so that the guard does not close it a second time. The close itself is
        // checked because it may report a late write error.
        out.fd = -1;
        if (::close(fd) != 0) throw image_error(system_error(file.path, "cannot write"));
    } catch (...) {
        ::unlink(name.c_str());
        throw;
    }
    return name;
}

// Makes the renames durable. The outputs are complete by then, so a file
// system that cannot sync a directory is no reason to remove them.
void sync_directory(const std::filesystem::path& directory) {
    fd_guard dir{::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (dir.fd >= 0) ::fsync(dir.fd);
}

}  // namespace

byte_buffer read_file(const std::filesystem::path& path, uint64_t max_size, const std::string& what) {
    fd_guard in{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (in.fd < 0) throw image_error(system_error(path, "cannot open"));
    struct stat status;
    if (::fstat(in.fd, &status) != 0) throw image_error(system_error(path, "cannot read"));
    if (S_ISDIR(status.st_mode)) throw image_error(path.string() + ": is a directory");
    const std::string limit = "the limit of " + std::to_string(max_size) + " bytes";
    // Refuses early when the size is known; the check in the loop also covers pipes and files that
    // grow while being read. Exactly max_size bytes pass.
    if (S_ISREG(status.st_mode) && static_cast<uint64_t>(status.st_size) > max_size)
        throw image_error(path.string() + ": " + what + " is " + std::to_string(status.st_size) +
                          " bytes, more than " + limit);

    byte_buffer bytes;
    uint8_t chunk[1 << 16];
    for (;;) {
        const ssize_t got = ::read(in.fd, chunk, sizeof chunk);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            throw image_error(system_error(path, "cannot read"));
        }
        bytes.insert(bytes.end(), chunk, chunk + got);
        if (bytes.size() > max_size) throw image_error(path.string() + ": " + what + " is more than " + limit);
    }
    return bytes;
}

void write_files(const std::vector<output_file>& files) {
    const mode_t mode = creation_mode();
    std::vector<std::filesystem::path> temporaries;
    // The first `renamed` files are removed under their final names, the rest under their
    // temporary ones. If the rename at index 1 of 3 fails, files[0], temporaries[1] and
    // temporaries[2] go.
    const auto remove_all = [&](size_t renamed) {
        for (size_t i = 0; i < temporaries.size(); ++i)
            ::unlink(i < renamed ? files[i].path.c_str() : temporaries[i].c_str());
    };
    try {
        for (const output_file& file : files) temporaries.push_back(write_temporary(file, mode));
    } catch (...) {
        remove_all(0);
        throw;
    }
    for (size_t i = 0; i < files.size(); ++i) {
        if (::rename(temporaries[i].c_str(), files[i].path.c_str()) != 0) {
            // Built before the cleanup, since unlink may change errno.
            const std::string problem = system_error(files[i].path, "cannot replace");
            remove_all(i);
            throw image_error(problem);
        }
    }
    for (const output_file& file : files) sync_directory(directory_of(file.path));
}
