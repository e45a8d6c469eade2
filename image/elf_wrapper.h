// The ELF executable that wraps the flat image for the boot firmware: one
// PT_LOAD segment holding the image at the load address, entry `startup`.
#pragma once

#include "image/bytes.h"

// File offset of the image, and of the one loadable segment.
inline constexpr uint32_t elf_image_offset = 0x1000;

// The complete ELF file for `image`. The caller keeps the image within the
// kernel size limit, so every offset fits in 32 bits.
byte_buffer elf_wrapper_bytes(byte_view image);
