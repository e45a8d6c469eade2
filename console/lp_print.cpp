#include "console/console.h"

#include "console/format_number.h"
#include "hw/hw.h"
#include "start/messages.h"

namespace {

// Longest literal run and longest field. Every limit is checked before the run
// is handed over or the field is built, so nothing is ever stored past the
// field buffer.
constexpr int32_t field_size = 256;

// Its one NUL, handed over with length 1, is the end-of-print signal.
LOADER_FIRST_MESSAGE const char empty_message[] = "";
LOADER_MESSAGE const char fatal_message[] = "fatal error in lp_Print!";

[[noreturn]] void print_fatal()
{
    console_write(nullptr, fatal_message, sizeof fatal_message - 1);
    hw_halt();
}

// Each numeric conversion character followed by its base.
constexpr char numeric_conversions[] = {'b', 2, 'o', 8, 'O', 8, 'u', 10, 'U', 10,
                                        'd', 10, 'D', 10, 'x', 16, 'X', 16, '\0'};

// The value of a decimal digit; 10 or more for any other byte.
uint32_t digit_value(char c)
{
    return static_cast<uint32_t>(static_cast<uint8_t>(c)) - '0';
}

}  // namespace

void lp_Print(const char* format, va_list args)
{
    char field[field_size];

    for (;;) {
        const char* run = format;
        while (*format != '\0' && *format != '%')
            ++format;
        int32_t run_length = static_cast<int32_t>(format - run);
        if (run_length > field_size)
            print_fatal();
        console_write(nullptr, run, run_length);
        if (*format == '\0') {
            console_write(nullptr, empty_message, 1);
            return;
        }

        // Elements in this order, each at most once: "l", "-", "0", width,
        // "." with digits. Whatever comes next is the conversion character.
        ++format;
        if (*format == 'l')
            ++format;
        int32_t left_adjust = 0;
        if (*format == '-') {
            left_adjust = 1;
            ++format;
        }
        char pad = ' ';
        if (*format == '0') {
            pad = '0';
            ++format;
        }
        // Stops growing once past the limit: any longer width is fatal for a
        // field all the same, and the value cannot overflow.
        int32_t width = 0;
        for (uint32_t digit; (digit = digit_value(*format)) < 10; ++format)
            if (width <= field_size)
                width = width * 10 + static_cast<int32_t>(digit);
        if (*format == '.') {
            ++format;
            while (digit_value(*format) < 10)
                ++format;
        }

        const char conversion = *format;
        if (conversion == '\0')
            continue;  // the empty run before this NUL ends the print
        ++format;

        const char* numeric = numeric_conversions;
        while (*numeric != '\0' && *numeric != conversion)
            numeric += 2;
        if (*numeric != '\0') {
            uint32_t value = va_arg(args, uint32_t);
            if (width > field_size)
                print_fatal();
            int32_t negative = 0;
            if ((conversion == 'd' || conversion == 'D') && static_cast<int32_t>(value) < 0) {
                negative = 1;
                value = 0u - value;
            }
            int32_t length = format_number(field, value, static_cast<uint8_t>(numeric[1]), negative,
                                           width, left_adjust, pad, conversion == 'X');
            console_write(nullptr, field, length);
        } else if (conversion == 'c' || conversion == 's') {
            // A character is a string of one, NUL included.
            char character;
            const char* text = &character;
            int32_t count = 1;
            if (conversion == 'c') {
                character = static_cast<char>(va_arg(args, int32_t));
            } else {
                text = va_arg(args, const char*);
                for (count = 0; count <= field_size && text[count] != '\0';)
                    ++count;
            }
            int32_t length = width > count ? width : count;
            if (length > field_size)
                print_fatal();
            for (int32_t i = 0; i < length; ++i)
                field[i] = ' ';
            char* place = left_adjust ? field : field + (length - count);
            for (int32_t i = 0; i < count; ++i)
                place[i] = text[i];
            console_write(nullptr, field, length);
        } else {
            console_write(nullptr, format - 1, 1);
        }
    }
}

void console_printf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    lp_Print(format, args);
    va_end(args);
}
