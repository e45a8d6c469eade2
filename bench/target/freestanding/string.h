/* The two C library routines LzmaDec calls, for its benchmark program; the
 * cross toolchain's own header expects a hosted, hard-float libc. */
#ifndef TAVILEN_BENCH_STRING_H
#define TAVILEN_BENCH_STRING_H
#include <stddef.h>
void* memcpy(void* to, const void* from, size_t count);
void* memset(void* to, int value, size_t count);
#endif
