// Placement of the loader's messages: every message is a NUL-terminated
// constant on a 4-byte boundary in the messages block that follows the code.
// The empty string (the end-of-print run) opens the block.
#pragma once

#define LOADER_MESSAGE [[gnu::section(".messages"), gnu::aligned(4)]]
#define LOADER_FIRST_MESSAGE [[gnu::section(".messages.first"), gnu::aligned(4)]]
