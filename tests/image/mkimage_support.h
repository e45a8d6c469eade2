// What the tests of mkimage as a program share: where it and the loader's
// link inputs are, and checks of what it wrote.
#pragma once

#include <filesystem>
#include <string>

#include "image/bytes.h"

inline const std::string mkimage = MKIMAGE_PATH;
inline const std::filesystem::path loader_script = LOADER_SCRIPT_PATH;
inline const std::filesystem::path loader_archive = LOADER_ARCHIVE_PATH;

bool loader_built();

#define REQUIRE_LOADER()                                                                  \
    if (!loader_built()) GTEST_SKIP() << "the loader's target build is not there yet: " \
                                      << loader_script << ", " << loader_archive

inline bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The kernel an LZMA-alone stream holds, decoded by liblzma.
byte_buffer lzma_alone_decode(byte_view stream);
