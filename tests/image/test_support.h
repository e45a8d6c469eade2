// Shared helpers of the image tests: sample kernels, scratch directories,
// whole-file reads and writes, and a way to run mkimage and see its results.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "image/bytes.h"

// Deterministic sample kernels: the same length and kind give the same bytes.
enum class sample_kind { zeros, random, code_like };
byte_buffer sample_kernel(size_t size, sample_kind kind);

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
class scratch_directory {
public:
    scratch_directory();
    ~scratch_directory();
    scratch_directory(const scratch_directory&) = delete;
    scratch_directory& operator=(const scratch_directory&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    // The names of every entry, sorted: shows leftovers such as temporaries.
    std::vector<std::string> entries() const;

private:
    std::filesystem::path path_;
};

byte_buffer file_bytes(const std::filesystem::path& path);
void put_file(const std::filesystem::path& path, byte_view bytes);

// An LZMA-alone header followed by `data`.
byte_buffer lzma_alone_stream(uint8_t properties, uint32_t dictionary_size, uint64_t uncompressed_size,
                              byte_view data = {});

struct run_result {
    int exit_status;  // -1 when killed by a signal
    std::string out;
    std::string err;
    int signal = 0;   // the signal that killed it
};

struct run_setting {
    std::vector<std::string> environment;  // "NAME=value", added to the test's own
    std::filesystem::path stdout_path;     // instead of capturing it in `out`
};

// Runs `program` with `arguments` (no shell) in `directory`.
run_result run_program(const std::string& program, const std::vector<std::string>& arguments,
                       const std::filesystem::path& directory, const run_setting& setting = {});
