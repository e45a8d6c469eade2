/*
 * Builds the loader image from a kernel, which is compressed first, or from a ready payload. The
 * payload is linked into the loader, and the link result is then checked against its own symbols
 * and the payload bytes before a flat image is taken from it. request_problem has to approve a
 * request before assemble runs, since assemble dereferences the payload path whenever no kernel is
 * given. Failed checks throw image_error, and write_files comes last, after all of them.
 */
#include "image/assemble.h"

#include <algorithm>
#include <ostream>

#include "image/elf_wrapper.h"
#include "image/error.h"
#include "image/files.h"
#include "image/linked_elf.h"
#include "image/memory_report.h"
#include "image/payload.h"
#include "start/memory_map.h"

namespace {

const std::string linked_name = "linked loader";

// Reads the region bounds from the linker's symbols. The code region has no end symbol of its own:
// it ends where the messages start.
image_layout layout_of(const linked_elf& elf) {
    if (elf.symbol("startup") != LINK_ADDRESS)
        throw image_error(linked_name + ": startup is not at the link address");
    const image_layout layout{elf.symbol("messages_start"),  elf.symbol("payload_start"),
                              elf.symbol("payload_end"),     elf.symbol("variables_start"),
                              elf.symbol("variables_end"),   elf.symbol("stack_top")};
    const uint32_t bounds[] = {LINK_ADDRESS,           layout.code_end,        layout.payload_start,
                               layout.payload_end,     layout.variables_start, layout.variables_end,
                               layout.stack_top};
    // Equal neighbours pass, so a region may be empty. The ascending order is also what keeps the
    // unsigned subtractions in linked_image from wrapping.
    if (!std::is_sorted(std::begin(bounds), std::end(bounds)))
        throw image_error(linked_name + ": the regions are not in the order of the memory map");
    return layout;
}

// The flat image of the link, checked to carry the payload exactly.
byte_buffer linked_image(const linked_elf& elf, const image_layout& layout, byte_view payload) {
    if (layout.payload_end - layout.payload_start != payload.size())
        throw image_error(linked_name + ": the payload region holds " +
                          std::to_string(layout.payload_end - layout.payload_start) + " bytes, the payload " +
                          std::to_string(payload.size()));
    const uint32_t image_size = layout.payload_end - LINK_ADDRESS;
    if (image_size > KERNEL_SIZE_LIMIT)
        throw image_error("image is " + std::to_string(image_size) + " bytes, more than the limit of " +
                          std::to_string(KERNEL_SIZE_LIMIT) + " bytes below the link address");
    byte_buffer image = flat_image(elf, LINK_ADDRESS, layout.payload_end);
    // The size check at the top keeps this comparison inside the image, which ends at payload_end.
    if (!std::equal(payload.begin(), payload.end(), image.begin() + (layout.payload_start - LINK_ADDRESS)))
        throw image_error(linked_name + ": the payload region does not hold the payload");
    return image;
}

// Pads to eight digits and grows for larger values: 0x80000 prints as 0x00080000. The longest
// result, 16 digits with prefix and NUL, takes 19 of the 24 characters.
std::string hex(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%08llX", static_cast<unsigned long long>(value));
    return text;
}

}  // namespace

// Returns the first problem found as text for the user, or an empty string when the request can be
// carried out.
std::string request_problem(const assembly_request& request) {
    // Equal answers mean both were given or neither was.
    if (request.kernel.has_value() == request.payload.has_value())
        return "give exactly one of --kernel and --payload";
    const bool links = request.bin_out || request.elf_out;
    if (request.payload && request.payload_out) return "--payload-out needs --kernel";
    if (!links && !request.payload_out) return "no output: give --bin, --elf or --payload-out";
    if (!links && request.ram_size) return "--ram-size needs a link (--bin or --elf)";
    if (request.kernel && request.allow_invalid_payload) return "--allow-invalid-payload applies to --payload only";

    struct named_file {
        const char* option;
        std::filesystem::path path;
    };
    std::vector<named_file> inputs, outputs;
    if (request.kernel) inputs.push_back({"--kernel", *request.kernel});
    if (request.payload) inputs.push_back({"--payload", *request.payload});
    // The script and the archive are used only by a link, so a run that just writes the payload is
    // not held to them.
    if (links) {
        inputs.push_back({"--script", request.link.script});
        inputs.push_back({"--archive", request.link.archive});
    }
    if (request.payload_out) outputs.push_back({"--payload-out", *request.payload_out});
    if (request.bin_out) outputs.push_back({"--bin", *request.bin_out});
    if (request.elf_out) outputs.push_back({"--elf", *request.elf_out});
    const auto shown = [](const named_file& file) { return std::string(file.option) + " " + file.path.string(); };
    for (size_t i = 0; i < outputs.size(); ++i) {
        const std::optional<file_identity> output = output_identity(outputs[i].path);
        // Without this skip, an output with no identity would compare equal to any other path that
        // has none, and two different files would be reported as one.
        if (!output) continue;
        // Starting at i + 1 compares each pair of outputs once and never a file with itself.
        for (size_t j = i + 1; j < outputs.size(); ++j)
            if (output_identity(outputs[j].path) == output)
                return "one file named for two outputs: " + shown(outputs[i]) + " and " + shown(outputs[j]);
        for (const named_file& input : inputs)
            if (input_identity(input.path) == output)
                return shown(outputs[i]) + " is the same file as " + shown(input) +
                       "; an output never replaces an input";
    }
    return {};
}

void assemble(const assembly_request& request, std::ostream& report) {
    // What can be known to fail is found before the compression and the link.
    for (const auto& out : {request.payload_out, request.bin_out, request.elf_out})
        if (out) output_target(*out);
    if (request.bin_out || request.elf_out) check_link_inputs(request.link);

    byte_buffer payload;
    if (request.kernel) {
        const std::string name = request.kernel->string();
        const byte_buffer kernel = read_file(*request.kernel, KERNEL_SIZE_LIMIT, "kernel");
        check_kernel_size(kernel.size(), name);
        payload = compress_kernel(kernel);
        report << "kernel " << name << ": " << kernel.size() << " bytes, compressed to " << payload.size()
               << " bytes (lc 1, lp 2, pb 2, 8 MiB dictionary)\n";
    } else {
        const std::string name = request.payload->string();
        payload = read_file(*request.payload, KERNEL_SIZE_LIMIT, "payload");
        // Only a problem returned as text can be waived by allow_invalid_payload, which turns it
        // into a warning; an exception from the parsing still ends the run.
        const std::string problem = payload_header_problem(parse_payload_header(payload, name));
        if (!problem.empty()) {
            if (!request.allow_invalid_payload) throw image_error(name + ": " + problem);
            report << "warning: " << name << ": " << problem << '\n';
        }
    }
    // Parsed here for both branches, because the memory map needs the header of a freshly
    // compressed kernel as well.
    const payload_header header = parse_payload_header(payload, "payload");

    std::vector<output_file> outputs;
    if (request.payload_out) outputs.push_back({*request.payload_out, payload});

    // Declared outside the block so that the buffers are still alive when write_files runs.
    byte_buffer linked, image, elf_file;
    if (request.bin_out || request.elf_out) {
        linked = link_loader(payload, request.link);
        const linked_elf elf = parse_linked_elf(linked, linked_name);
        const image_layout layout = layout_of(elf);
        image = linked_image(elf, layout, payload);
        const memory_map map = image_memory_map(layout, header);
        // Printed ahead of the RAM check, so that the report shows the layout even when the image
        // is refused as too large for the board.
        print_memory_map(report, map);
        if (request.ram_size && *request.ram_size < map.ram_needed)
            throw image_error("the image needs " + hex(map.ram_needed) + " bytes of RAM, the board has " +
                              hex(*request.ram_size) + " (--ram-size)");
        if (request.bin_out) outputs.push_back({*request.bin_out, image});
        if (request.elf_out) {
            // The ELF output wraps the checked flat image; the file that came from the linker is
            // not itself written.
            elf_file = elf_wrapper_bytes(image);
            outputs.push_back({*request.elf_out, elf_file});
        }
    }
    // All outputs go in one call, once nothing else is left to fail.
    write_files(outputs);
}
