#include "console/format_number.h"

int32_t format_number(char* buffer, uint32_t value, uint32_t base, int32_t negative,
                      int32_t width, int32_t left_adjust, char pad, int32_t upper)
{
    // The field is built backwards (least significant digit first, then the
    // sign, then the padding) and reversed in place at the end.
    int32_t produced = 0;
    for (;;) {
        uint32_t digit = value % base;
        buffer[produced++] = static_cast<char>(digit < 10 ? '0' + digit : (upper ? 'A' : 'a') + digit - 10);
        if (value < base)
            break;
        value /= base;
    }
    if (negative)
        buffer[produced++] = '-';

    int32_t length = width > produced ? width : produced;
    int32_t reversed = length;
    int32_t pad_from = produced;
    int32_t pad_to = length;
    if (left_adjust) {
        pad = ' ';
        reversed = produced;
    } else if (negative && pad == '0') {
        // The zeros cover the sign, which moves to the far end: the front
        // once the field is reversed.
        pad_from = produced - 1;
        pad_to = length - 1;
        buffer[pad_to] = '-';
    }
    for (int32_t i = pad_from; i < pad_to; ++i)
        buffer[i] = pad;

    int32_t last = reversed - 1;
    for (int32_t i = 0; i < last - i; ++i) {
        char c = buffer[i];
        buffer[i] = buffer[last - i];
        buffer[last - i] = c;
    }
    return length;
}
