// Reading the inputs and writing the outputs. Outputs are written whole or
// not at all, and a run that fails or is interrupted leaves every output as
// it was.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "image/bytes.h"

// The whole file; throws naming `path` when it cannot be read or holds more
// than `max_size` bytes (then `what` names the input, e.g. "kernel").
byte_buffer read_file(const std::filesystem::path& path, uint64_t max_size, const std::string& what);

// Throws unless `path` is an existing regular file; `what` names the input
// ("linker script"), `hint` says what may be missing when it does not exist.
void check_input_file(const std::filesystem::path& path, const std::string& what, const std::string& hint = "");

// Which file a name stands for, through any symbolic links: its device and
// inode, or, for a name that does not exist yet, its directory's and the
// entry's name. Other names of the same file (hard links, links, "./x")
// compare equal.
struct file_identity {
    dev_t device;
    ino_t inode;
    std::string entry;
    bool operator==(const file_identity&) const = default;
};

// Nothing when the name cannot be followed or its directory does not exist;
// writing or reading it then fails with a message of its own.
std::optional<file_identity> output_identity(const std::filesystem::path& name);
std::optional<file_identity> input_identity(const std::filesystem::path& path);

// The file that writing `name` replaces: `name` itself, or for a symbolic
// link the last name of the chain, so that the link stays and its target
// gets the new contents. Throws when that file exists and is not a regular
// file, or when no file can be created in its directory.
std::filesystem::path output_target(const std::filesystem::path& name);

struct output_file {
    std::filesystem::path path;
    byte_view bytes;
};

// Writes every file to a temporary name beside its target and syncs it, then
// puts them all in place in one step that SIGINT, SIGTERM and SIGHUP cannot
// split. On any error no temporary is left and every output is as it was;
// only a file system that cannot exchange two names keeps an output that a
// later failed rename would have needed to restore.
void write_files(const std::vector<output_file>& files);

// A file in a private directory of the caller's: written directly, unsynced.
void write_scratch_file(const std::filesystem::path& path, byte_view bytes);
