/*
 * Prepares the inputs of a simulated boot and the results to expect from it. Kernel or payload
 * bytes go to files in a directory, mkimage links them, and the memory map is worked out from the
 * size of the resulting image. That map gives the ranges the loader may write, while the board
 * configuration names the image to run. After the run, recorded cache operations and console text
 * are brought into a form that compares directly with expected lists and strings. A built image
 * holds paths into its directory, so the directory must last until the boot is over.
 */
#include "boot_support.h"

#include <cstdio>
#include <stdexcept>

#include "demo/checksum.h"
#include "reference_encoders.h"

namespace e2e {

// Must stay first: the texts below are built from it during static initialization, which follows
// the order of definition within a file.
const std::string banner_and_notice =
    "\n\r\n\rTavilen kernel loader for AR7XXX/AR9XXX\n\rPayload: LZMA-alone kernel\n\r";
const std::string kernel_started =
    banner_and_notice + "Decompressing kernel... done!\n\rStarting kernel at 80060000...\n\r\n\r";
const std::string properties_halt =
    banner_and_notice + "Incorrect LZMA stream properties!\n\r\n\rSystem halted!\n\r";
const std::string data_error_halt =
    banner_and_notice + "Decompressing kernel... failed, data error!\n\r\n\rSystem halted!\n\r";
// Has no "Decompressing kernel..." line, because the size is refused before decoding starts.
const std::string kernel_size_halt =
    banner_and_notice + "Invalid kernel size!\n\r\n\rSystem halted!\n\r";

const std::filesystem::path demo_kernel_path = DEMO_KERNEL_PATH;
const std::filesystem::path demo_kernel_big_path = DEMO_KERNEL_BIG_PATH;

namespace {

// Only the total size is measured; the map follows from it. An empty `payload` leaves
// payload_start equal to payload_end, for the caller to correct.
built_image run_mkimage(const std::filesystem::path& directory, std::vector<std::string> arguments,
                        byte_buffer payload)
{
    built_image image;
    image.bin = directory / "loader.bin";
    image.elf = directory / "loader.elf";
    arguments.insert(arguments.end(), {"--bin", image.bin.string(), "--elf", image.elf.string()});
    const run_result run = run_program(MKIMAGE_PATH, arguments, directory);
    // Stops before the output files are read, so a failed link shows mkimage's own message.
    if (run.exit_status != 0)
        throw std::runtime_error("mkimage failed: " + run.err);
    image.flat = file_bytes(image.bin);
    image.payload = std::move(payload);

    const uint32_t size = static_cast<uint32_t>(image.flat.size());
    image.map.payload_end = LINK_ADDRESS + size;
    image.map.payload_start = image.map.payload_end - static_cast<uint32_t>(image.payload.size());
    // Rounds up to the next multiple, which needs a power of two. With an alignment of 32, for
    // instance, an end at 0x21 moves to 0x40 and one at 0x20 stays.
    image.map.variables_start = (image.map.payload_end + VARIABLE_BLOCK_ALIGN - 1) & ~(VARIABLE_BLOCK_ALIGN - 1u);
    image.map.variables_end = image.map.variables_start + VARIABLE_BLOCK_SIZE;
    image.map.stack_top = image.map.variables_end + STACK_SIZE;
    return image;
}

}  // namespace

built_image image_from_kernel(const std::filesystem::path& directory, byte_view kernel)
{
    const std::filesystem::path kernel_path = directory / "kernel.bin";
    const std::filesystem::path payload_path = directory / "payload.lzma";
    put_file(kernel_path, kernel);
    built_image image = run_mkimage(
        directory, {"--kernel", kernel_path.string(), "--payload-out", payload_path.string()}, {});
    // mkimage did the compression, so the payload's length is known only now. The other map fields
    // depend on the image's total size and remain valid.
    image.payload = file_bytes(payload_path);
    image.map.payload_start = image.map.payload_end - static_cast<uint32_t>(image.payload.size());
    return image;
}

built_image image_from_payload(const std::filesystem::path& directory, byte_view payload, bool allow_invalid)
{
    const std::filesystem::path payload_path = directory / "payload.lzma";
    put_file(payload_path, payload);
    std::vector<std::string> arguments{"--payload", payload_path.string()};
    if (allow_invalid)
        arguments.push_back("--allow-invalid-payload");
    return run_mkimage(directory, arguments, byte_buffer(payload.begin(), payload.end()));
}

byte_buffer lzma_alone(byte_view kernel, const stream_settings& settings)
{
    // The encoder's output gets its header below. The properties byte packs the three parameters:
    // the defaults 1, 2, 2 give 1 + 18 + 90 = 109, or 0x6D.
    const byte_buffer data = sdk_encode(bytes(kernel.begin(), kernel.end()), settings.lc, settings.lp,
                                        settings.pb, settings.end_marker, settings.dictionary_size);
    return lzma_alone_stream(static_cast<uint8_t>(settings.lc + 9 * settings.lp + 45 * settings.pb),
                             settings.dictionary_size, kernel.size(), data);
}

void set_dictionary_size(byte_buffer& stream, uint32_t value)
{
    // The field is little-endian in bytes 1 to 4, after the properties byte; at() throws if the
    // stream is shorter.
    for (int i = 0; i < 4; ++i)
        stream.at(1 + i) = static_cast<uint8_t>(value >> (8 * i));
}

void set_uncompressed_size(byte_buffer& stream, uint64_t value)
{
    // Bytes 5 to 12, low byte first: 1 << 32 clears bytes 5 to 8 and sets byte 9 to 1.
    for (int i = 0; i < 8; ++i)
        stream.at(5 + i) = static_cast<uint8_t>(value >> (8 * i));
}

byte_buffer demo_kernel() { return file_bytes(demo_kernel_path); }
byte_buffer demo_kernel_big() { return file_bytes(demo_kernel_big_path); }

board::board_config boot_config(const std::filesystem::path& image)
{
    board::board_config config;
    config.image_path = image.string();
    config.args = {0x11111111, 0x22222222, 0x33333333, 0x44444444};
    // A small image boots in well under a million instructions; a loop that
    // runs away ends as a spent budget instead of a long stall.
    config.instruction_limit = 100'000'000;
    return config;
}

std::vector<board::address_range> loader_writes(const built_image& image, uint32_t kernel_size,
                                                uint32_t lc_plus_lp)
{
    // The second range includes the alignment gap after the payload. The third runs through the
    // stack to the end of the probability area, which grows with lc + lp.
    return {{KERNEL_LOAD_ADDRESS, KERNEL_LOAD_ADDRESS + kernel_size},
            {LINK_ADDRESS, image.map.variables_start},
            {image.map.variables_start, image.map.probability_end(lc_plus_lp)}};
}

std::vector<board::cache_op> kernel_cache_ops(const board::board_result& result)
{
    // The first sync's count of earlier operations is the index where the later ones begin.
    const size_t first = result.syncs.empty() ? 0 : result.syncs.front().cache_ops_before;
    return without_pc({result.cache_ops.begin() + static_cast<std::ptrdiff_t>(first), result.cache_ops.end()});
}

std::vector<board::cache_op> line_pairs(uint32_t first, uint32_t lines)
{
    std::vector<board::cache_op> ops;
    for (uint32_t i = 0; i < lines; ++i) {
        ops.push_back({board::cache_op_dcache_writeback_invalidate, first + 32 * i, 0});
        ops.push_back({board::cache_op_icache_invalidate, first + 32 * i, 0});
    }
    return ops;
}

std::vector<board::cache_op> without_pc(std::vector<board::cache_op> ops)
{
    for (board::cache_op& op : ops)
        op.pc = 0;
    return ops;
}

uint32_t demo_value(const std::string& console, const std::string& name)
{
    // Takes the first match, so the text searched should begin where the demo kernel's output
    // does.
    const size_t at = console.find(name + "=");
    if (at == std::string::npos)
        throw std::runtime_error("the demo kernel printed no " + name);
    // Skips the name and "=", then reads eight hex digits, the width demo_report prints.
    return static_cast<uint32_t>(std::stoul(console.substr(at + name.size() + 1, 8), nullptr, 16));
}

std::string demo_report(byte_view kernel, const std::array<uint32_t, 4>& args, uint32_t status, uint32_t config)
{
    // The finished text is 127 characters plus the NUL, as every number has a fixed eight digits;
    // a longer report needs this size checked, since snprintf would cut it silently.
    char text[160];
    std::snprintf(text, sizeof text,
                  "\n\rDemo kernel\n\ra0=%08x a1=%08x a2=%08x a3=%08x\n\rstatus=%08x config=%08x\n\r"
                  "checksum=%08x ok\n\rhalted\n\r",
                  args[0], args[1], args[2], args[3], status, config,
                  demo_checksum(kernel.data(), kernel.size()));
    return text;
}

}  // namespace e2e
