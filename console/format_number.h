// One numeric field of the console format syntax.
#pragma once

#include <stdint.h>

// Writes the digits of `value` in `base` (2, 8, 10 or 16), a "-" in front when
// `negative` is set, and pad characters up to `width` into `buffer`, and
// returns the field length: the larger of `width` and the digits plus sign.
// Left-adjusted fields are padded with spaces on the right; a right-adjusted
// negative field padded with "0" keeps its sign in front of the zeros.
// Nothing past the field is written; `buffer` must have room for it.
int32_t format_number(char* buffer, uint32_t value, uint32_t base, int32_t negative,
                      int32_t width, int32_t left_adjust, char pad, int32_t upper);
