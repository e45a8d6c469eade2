#include "image/payload.h"

#include <lzma.h>

#include "image/error.h"
#include "start/memory_map.h"

namespace {

// The sum of lc and lp sets the size of the loader's probability area, so raising either one
// raises the RAM that the boot needs.
constexpr uint32_t kernel_lc = 1;
constexpr uint32_t kernel_lp = 2;
constexpr uint32_t kernel_pb = 2;
constexpr uint32_t kernel_dictionary_size = 8u << 20;

std::string lzma_failure(const char* step, lzma_ret ret) {
    return std::string("liblzma: ") + step + " failed (error " + std::to_string(ret) + ")";
}

}  // namespace

payload_header parse_payload_header(byte_view payload, const std::string& name) {
    if (payload.size() < payload_header_size)
        throw image_error(name + ": payload is " + std::to_string(payload.size()) +
                          " bytes, shorter than its 13-byte header");
    // Byte 0 is the properties byte, bytes 1 to 4 the dictionary size and bytes 5 to 12 the
    // uncompressed size, both little-endian.
    return {payload[0], read_le32(payload, 1), read_le64(payload, 5)};
}

std::string payload_header_problem(const payload_header& header) {
    const std::string refused = "; the loader refuses it at boot";
    if (header.properties >= properties_limit)
        return "properties byte " + std::to_string(header.properties) + " is invalid (225 or more)" + refused;
    if (header.uncompressed_size == UINT64_MAX)
        return "the header gives no uncompressed size (all ones, for a stream that ends in a marker); the loader "
               "needs the kernel's exact size and refuses it at boot";
    const std::string size = "uncompressed size " + std::to_string(header.uncompressed_size) + " in the header";
    const uint32_t size_seen_at_boot = static_cast<uint32_t>(header.uncompressed_size);
    if (size_seen_at_boot == 0 || size_seen_at_boot > KERNEL_SIZE_LIMIT)
        return size + " is outside 1 to " + std::to_string(KERNEL_SIZE_LIMIT) + " bytes" + refused;
    if (header.uncompressed_size >> 32)
        return size + " is 4 GiB or more, far beyond the " + std::to_string(KERNEL_SIZE_LIMIT) +
               "-byte kernel region; the loader would read only its low 32 bits (" +
               std::to_string(size_seen_at_boot) + ") and decode less than the header claims";
    return {};
}

void check_kernel_size(uint64_t size, const std::string& name) {
    if (size == 0) throw image_error(name + ": kernel is empty");
    if (size > KERNEL_SIZE_LIMIT)
        throw image_error(name + ": kernel is " + std::to_string(size) + " bytes, more than the limit of " +
                          std::to_string(KERNEL_SIZE_LIMIT) + " bytes below the link address");
}

byte_buffer compress_kernel(byte_view kernel) {
    lzma_options_lzma options;
    // The preset fills in every option and returns true on failure, so the settings below must
    // come after it.
    if (lzma_lzma_preset(&options, 9 | LZMA_PRESET_EXTREME))
        throw image_error("liblzma: preset 9e is not supported");
    options.dict_size = kernel_dictionary_size;
    options.lc = kernel_lc;
    options.lp = kernel_lp;
    options.pb = kernel_pb;
    options.ext_flags = 0;  // no end marker: the header carries the exact size
    // LZMA1EXT takes the size from the options; it must equal the number of input bytes given to
    // the encoder.
    lzma_set_ext_size(options, kernel.size());
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};

    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_ret ret = lzma_raw_encoder(&stream, filters); ret != LZMA_OK)
        throw image_error(lzma_failure("encoder set-up", ret));

    byte_buffer out;
    // 1 + 9 * 2 + 45 * 2 = 109. payload_header takes it apart again: 109 % 9 = 1, 109 / 9 % 5 = 2
    // and 109 / 45 = 2.
    out.push_back(static_cast<uint8_t>(kernel_lc + 9 * kernel_lp + 45 * kernel_pb));
    append_le32(out, kernel_dictionary_size);
    append_le64(out, kernel.size());

    // A first guess at the size, not a limit: the loop below doubles the buffer whenever it fills
    // up.
    out.resize(payload_header_size + kernel.size() / 2 + 4096);
    stream.next_in = kernel.data();
    stream.avail_in = kernel.size();
    stream.next_out = out.data() + payload_header_size;
    stream.avail_out = out.size() - payload_header_size;
    for (;;) {
        lzma_ret ret = lzma_code(&stream, LZMA_FINISH);
        if (ret == LZMA_STREAM_END) break;
        if (ret != LZMA_OK) {
            lzma_end(&stream);
            throw image_error(lzma_failure("compression", ret));
        }
        if (stream.avail_out == 0) {
            const size_t used = out.size();
            out.resize(used * 2);
            // Resizing may move the buffer, so the output pointer is derived afresh, just behind
            // the bytes already written.
            stream.next_out = out.data() + used;
            stream.avail_out = out.size() - used;
        }
    }
    // Cuts off the tail that the encoder did not fill.
    out.resize(out.size() - stream.avail_out);
    lzma_end(&stream);
    return out;
}
