#include "console/console.h"

#include "hw/hw.h"

namespace {

// Only THRE is tested: data ready, the line errors and TEMT do not matter.
void console_wait_thr_empty()
{
    while ((hw_uart_read(uart_lsr) & uart_lsr_thr_empty) == 0) {
    }
}

}  // namespace

void console_putc(int32_t c)
{
    console_wait_thr_empty();
    hw_uart_write(uart_thr, static_cast<uint32_t>(c));
    console_wait_thr_empty();
}

void console_write(void*, const char* characters, int32_t length)
{
    if (length == 1 && characters[0] == '\0')
        return;
    for (int32_t i = 0; i < length; ++i) {
        int8_t c = static_cast<int8_t>(characters[i]);
        console_putc(c);
        if (c == '\n')
            console_putc('\r');
    }
}
