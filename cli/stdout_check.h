// The end of a host tool's run: what it printed on standard output must have
// reached it, as the coreutils insist (a full disk, a closed pipe).
#pragma once

// Flushes standard output (C stdio and std::cout). Returns true when
// everything written so far was delivered; otherwise prints
// "TOOL: write error on standard output: REASON" on standard error and
// returns false.
bool stdout_delivered(const char* tool);
