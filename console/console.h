// Serial console output: characters to the SoC's UART, and the formatted
// printer that the loader prints every message with.
#pragma once

#include <stdarg.h>
#include <stdint.h>

// Sends one character (a byte widened as a signed 8-bit value) to the UART and
// returns once the transmit holding register is empty again.
void console_putc(int32_t c);

// The console output callback: sends `length` characters, each LF followed by
// a CR. A length of 0 or less sends nothing; a run of exactly one NUL is the
// end-of-print signal and sends nothing either. `context` is never read.
void console_write(void* context, const char* characters, int32_t length);

// Prints `format` with its conversions, taking one 32-bit argument from `args`
// for each numeric, "c" or "s" conversion. A literal run or field of more than
// 256 characters prints "fatal error in lp_Print!" and halts.
void lp_Print(const char* format, va_list args);

void console_printf(const char* format, ...);
