/*
 * Reads inputs under a size limit and replaces outputs through temporary files, turning each
 * failed system call that matters into an image_error with the errno text. write_files resolves
 * every name first, then fills and syncs one temporary per output, and only then renames, so a bad
 * name or a full disk shows up while the old outputs are still untouched. A temporary and its
 * interrupt note are made with the signals blocked, and so are the renames. output_identity and
 * output_target share one walk through symbolic links, so comparing names and writing them agree
 * on the file meant.
 */
#include "image/files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <list>

#include "image/error.h"
#include "image/interrupts.h"

namespace {

// Takes the reason from errno, so call it right after the failing call, before any cleanup can
// overwrite the value.
std::string system_error(const std::filesystem::path& path, const char* action) {
    return path.string() + ": " + action + ": " + std::strerror(errno);
}

// A negative descriptor means nothing to close: either the open failed or close_written has
// already taken it.
struct fd_guard {
    int fd;
    ~fd_guard() {
        if (fd >= 0) ::close(fd);
    }
};

// A bare name such as "image.bin" has no parent path, and system calls reject an empty path, so
// "." stands in for it.
std::filesystem::path directory_of(const std::filesystem::path& path) {
    return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

std::string kind_of(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

// Where a name leads through symbolic links: the first name of the chain
// that is not a link, which may not exist.
struct followed_name {
    std::filesystem::path path;
    int error = 0;  // errno of the lookup that failed; a missing last name is no error
    bool exists = false;
    struct stat status {};
};

followed_name follow_links(const std::filesystem::path& name) {
    constexpr int link_limit = 40;  // as the kernel's own lookup
    followed_name result{name};
    for (int links = 0;; ++links) {
        if (::lstat(result.path.c_str(), &result.status) != 0) {
            // ENOENT is left as no error because a new name is a valid output. It also covers a
            // missing directory on the way, which callers detect when they look up the directory
            // themselves.
            if (errno != ENOENT) result.error = errno;
            return result;
        }
        if (!S_ISLNK(result.status.st_mode)) {
            result.exists = true;
            return result;
        }
        // Checked only once the current name proved to be a link, so a chain of 40 links still
        // resolves and a 41st gives ELOOP. Loops end here too.
        if (links == link_limit) {
            result.error = ELOOP;
            return result;
        }
        std::error_code error;
        const std::filesystem::path target = std::filesystem::read_symlink(result.path, error);
        if (error) {
            result.error = error.value();
            return result;
        }
        // A relative link target counts from the directory of the link, not the working directory:
        // out/a pointing to b leads to out/b.
        result.path = target.is_absolute() ? target : result.path.parent_path() / target;
    }
}

void write_all(int fd, byte_view bytes, const std::filesystem::path& path) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            throw image_error(system_error(path, "cannot write"));
        }
        // write may accept only part of the bytes, so the loop goes on with the rest.
        bytes = bytes.subspan(static_cast<size_t>(written));
    }
}

// Closes a file just written: some file systems report a write error only
// here.
void close_written(int& fd, const std::filesystem::path& path) {
    const int closing = fd;
    // Cleared before the close, so that the owner's destructor does not close the same number
    // again when this throws.
    fd = -1;
    if (::close(closing) != 0) throw image_error(system_error(path, "cannot write"));
}

mode_t creation_mode() {
    // The mask can only be read by setting it, so it is put back at once. With a mask of 022 the
    // result is 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// A temporary file beside an output's target, with a short name so that any
// target name the file system takes leaves room for it. Removed when the
// object goes, unless it was released: put in place, or removed already.
class temporary_file {
public:
    // The temporary lies in the target's own directory because a rename cannot cross file systems.
    // `name` is the caller's spelling, used for messages only.
    temporary_file(const std::filesystem::path& target, const std::filesystem::path& name)
        : path_((directory_of(target) / ".mkimage.XXXXXX").string()) {
        interrupts_blocked blocked;
        // mkostemp fills in the X characters inside path_ itself, so path_ holds the real name
        // from here on.
        fd_ = ::mkostemp(path_.data(), O_CLOEXEC);
        if (fd_ < 0) throw image_error(system_error(name, "cannot create a file next to it"));
        try {
            // When this throws, the destructor does not run for the half-built object, so the file
            // is closed and unlinked by hand.
            note_.emplace(path_, interrupt_note::file);
        } catch (...) {
            ::close(fd_);
            ::unlink(path_.c_str());
            throw;
        }
    }
    ~temporary_file() {
        // Still open only when write did not get as far as its close. A note still held means that
        // the temporary name is still ours to unlink.
        if (fd_ >= 0) ::close(fd_);
        if (note_) remove();
    }
    temporary_file(const temporary_file&) = delete;
    temporary_file& operator=(const temporary_file&) = delete;

    const char* path() const { return path_.c_str(); }

    // The whole contents, synced, with the mode a new file gets.
    void write(byte_view bytes, mode_t mode, const std::filesystem::path& name) {
        write_all(fd_, bytes, name);
        // mkostemp creates the file with mode 0600, so the final mode is set here, before the file
        // takes the output's name.
        if (::fchmod(fd_, mode) != 0) throw image_error(system_error(name, "cannot set its mode"));
        // Synced before the rename, so that a crash cannot leave the output's name on contents
        // that never reached the disk.
        if (::fsync(fd_) != 0) throw image_error(system_error(name, "cannot sync"));
        close_written(fd_, name);
    }

    // Forgets the path without touching the file; after this the destructor no longer unlinks it.
    void release() { note_.reset(); }

    void remove() {
        interrupts_blocked blocked;
        ::unlink(path_.c_str());
        release();
    }

private:
    std::string path_;
    int fd_ = -1;
    std::optional<interrupt_note> note_;
};

// Puts each temporary in place, all in one step. An existing output is
// exchanged with its temporary, which keeps the old contents until the end:
// when a rename fails, the ones before it are swapped back.
void put_in_place(std::list<temporary_file>& temporaries, const std::vector<std::filesystem::path>& targets,
                  const std::vector<output_file>& files) {
    // What undoing needs to know: exchanged has the old contents in the temporary, created had no
    // old file, and replaced has lost the old contents for good.
    enum class placing { exchanged, created, replaced };
    std::vector<placing> done;
    interrupts_blocked blocked;
    auto temporary = temporaries.begin();
    for (size_t i = 0; i < targets.size(); ++i, ++temporary) {
        const char* target = targets[i].c_str();
        if (::renameat2(AT_FDCWD, temporary->path(), AT_FDCWD, target, RENAME_EXCHANGE) == 0) {
            done.push_back(placing::exchanged);
            continue;
        }
        // ENOENT: a new name; EINVAL: a file system that cannot exchange.
        const int exchange_error = errno;
        // An exchange needs both names to exist, so a new output takes the plain rename. Other
        // exchange errors go straight to the failure path.
        if ((exchange_error == ENOENT || exchange_error == EINVAL) && ::rename(temporary->path(), target) == 0) {
            // The temporary name is gone after the rename, so there is nothing left to remove.
            temporary->release();
            done.push_back(exchange_error == ENOENT ? placing::created : placing::replaced);
            continue;
        }
        // Built before the rollback, whose own calls may overwrite errno.
        const std::string problem = system_error(files[i].path, "cannot replace");
        auto placed = temporaries.begin();
        // When the third output fails (i is 2), entries 0 and 1 are undone. Swapping back returns
        // the new contents to the temporaries, whose destructors then remove them.
        for (size_t j = 0; j < i; ++j, ++placed) {
            if (done[j] == placing::exchanged)
                ::renameat2(AT_FDCWD, placed->path(), AT_FDCWD, targets[j].c_str(), RENAME_EXCHANGE);
            else if (done[j] == placing::created)
                ::unlink(targets[j].c_str());
        }
        throw image_error(problem);
    }
    // Every rename has succeeded, so the temporaries that now hold old contents can go. The
    // signals are still blocked here.
    auto placed = temporaries.begin();
    for (size_t i = 0; i < targets.size(); ++i, ++placed)
        if (done[i] == placing::exchanged) placed->remove();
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
    // Opening a directory for reading succeeds, so it is caught here with a clear message rather
    // than at the first read.
    if (S_ISDIR(status.st_mode)) throw image_error(path.string() + ": is a directory, not a " + what);
    const std::string limit = "the limit of " + std::to_string(max_size) + " bytes";
    // Only a regular file states its size beforehand; pipes and devices are limited by the check
    // in the loop.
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
        // Also catches a file that grew after fstat. At most one chunk of 65536 bytes is taken in
        // beyond the limit, and a file of exactly max_size bytes passes.
        if (bytes.size() > max_size) throw image_error(path.string() + ": " + what + " is more than " + limit);
    }
    return bytes;
}

void check_input_file(const std::filesystem::path& path, const std::string& what, const std::string& hint) {
    struct stat status;
    if (::stat(path.c_str(), &status) != 0) {
        // Only a missing file gets the hint; other errors, such as a denied permission, speak for
        // themselves.
        if (errno == ENOENT)
            throw image_error(path.string() + ": no such file" + (hint.empty() ? "" : " (" + hint + ")"));
        throw image_error(system_error(path, "cannot open"));
    }
    if (!S_ISREG(status.st_mode))
        throw image_error(path.string() + ": is " + kind_of(status.st_mode) + ", not a " + what);
}

std::optional<file_identity> output_identity(const std::filesystem::path& name) {
    const followed_name followed = follow_links(name);
    if (followed.error != 0) return std::nullopt;
    // The empty entry keeps an existing file apart from a new name, whose entry is never empty.
    if (followed.exists) return file_identity{followed.status.st_dev, followed.status.st_ino, ""};
    struct stat directory;
    // A name that ends in a slash has no file name and so cannot stand for a new file.
    if (!followed.path.has_filename() || ::stat(directory_of(followed.path).c_str(), &directory) != 0)
        return std::nullopt;
    return file_identity{directory.st_dev, directory.st_ino, followed.path.filename()};
}

std::optional<file_identity> input_identity(const std::filesystem::path& path) {
    struct stat status;
    // stat follows links, so an input named through a link equals an output that leads to the same
    // file.
    if (::stat(path.c_str(), &status) != 0) return std::nullopt;
    return file_identity{status.st_dev, status.st_ino, ""};
}

std::filesystem::path output_target(const std::filesystem::path& name) {
    const followed_name followed = follow_links(name);
    const std::string shown = followed.path == name ? name.string()
                                                    : name.string() + " (a link to " + followed.path.string() + ")";
    const std::string rule = "; an output must be a regular file or a new name";
    if (followed.error != 0) throw image_error(shown + ": " + std::strerror(followed.error));
    if (followed.exists && !S_ISREG(followed.status.st_mode))
        throw image_error(shown + ": is " + kind_of(followed.status.st_mode) + rule);
    if (!followed.path.has_filename()) throw image_error(shown + ": names a directory" + rule);
    // Replacing the output creates and renames entries in its directory, so the directory's
    // permission counts. AT_EACCESS tests the effective IDs, which file creation uses as well.
    if (::faccessat(AT_FDCWD, directory_of(followed.path).c_str(), W_OK, AT_EACCESS) != 0)
        throw image_error(system_error(shown, "cannot create a file next to it"));
    return followed.path;
}

void write_files(const std::vector<output_file>& files) {
    std::vector<std::filesystem::path> targets;
    // All names are resolved before the first temporary exists, so a bad last name costs no
    // writing.
    for (const output_file& file : files) targets.push_back(output_target(file.path));
    const mode_t mode = creation_mode();
    // A list, because temporary_file can be neither copied nor moved, as a growing vector would
    // require. If a later step throws, the list's destructor removes the temporaries not yet
    // released.
    std::list<temporary_file> temporaries;
    for (size_t i = 0; i < files.size(); ++i) {
        temporaries.emplace_back(targets[i], files[i].path);
        temporaries.back().write(files[i].bytes, mode, files[i].path);
    }
    put_in_place(temporaries, targets, files);
    for (const std::filesystem::path& target : targets) sync_directory(directory_of(target));
}

void write_scratch_file(const std::filesystem::path& path, byte_view bytes) {
    // O_EXCL refuses a name that already exists, even a symbolic link, so nothing is overwritten.
    fd_guard out{::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)};
    if (out.fd < 0) throw image_error(system_error(path, "cannot create"));
    write_all(out.fd, bytes, path);
    close_written(out.fd, path);
}
