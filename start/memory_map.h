/* The loader's memory map: every fixed address and size that more than one
 * piece of the loader, the image assembly or the tests use. Plain macros, so
 * that C++, assembly and the preprocessed linker script share one definition.
 * All addresses are KSEG0 (cached, physical = address - 0x80000000). */
#ifndef TAVILEN_MEMORY_MAP_H
#define TAVILEN_MEMORY_MAP_H

/* Where the boot firmware places the image and enters it. */
#define LOAD_ADDRESS         0x80060000
/* Where the kernel is decoded and entered: over the image as loaded. */
#define KERNEL_LOAD_ADDRESS  0x80060000
/* Where the loader is linked and runs once startup has moved it. */
#define LINK_ADDRESS         0x81800000
/* Room below the link address: bounds both the kernel and the image. */
#define KERNEL_SIZE_LIMIT    0x017A0000  /* LINK_ADDRESS - KERNEL_LOAD_ADDRESS */

/* Cache maintenance works on whole lines of this size. */
#define CACHE_LINE_SIZE      32

/* The variable block starts on a cache line, so the copy region that ends
 * there ends on one too. */
#define VARIABLE_BLOCK_ALIGN CACHE_LINE_SIZE
#define VARIABLE_BLOCK_SIZE  32          /* eight 32-bit loader variables */
#define STACK_SIZE           8192
#define STACK_TOP_RESERVE    16          /* argument save area above sp */

/* LZMA probability words above the stack, for a given lc + lp. */
#define PROBABILITY_WORDS(lc_plus_lp) (1846 + (768 << (lc_plus_lp)))

#ifdef __cplusplus
#include <stdint.h>
inline constexpr uint32_t load_address = LOAD_ADDRESS;
inline constexpr uint32_t kernel_load_address_value = KERNEL_LOAD_ADDRESS;
inline constexpr uint32_t link_address = LINK_ADDRESS;
inline constexpr uint32_t kernel_size_limit = KERNEL_SIZE_LIMIT;
static_assert(LINK_ADDRESS - KERNEL_LOAD_ADDRESS == KERNEL_SIZE_LIMIT);
#endif

#endif
