/*
 * Turns an image file into a loaded_image: the raw bytes plus segments that say which of them go
 * where in RAM. read_image reads the whole file through read_file, capped at the RAM size, then
 * either hands the bytes to read_elf_image or describes them as one flat segment. Segments hold
 * offsets into the image's own buffer, so the two must stay together. Each segment is checked
 * against RAM before it is added, so the 32-bit sum in physical_extent cannot overflow for it.
 * Problems are thrown as board_error.
 */
#include "sim/image_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <gelf.h>
#include <libelf.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sim/hex.h"
#include "sim/mips_decode.h"

namespace board {
namespace {

bool has_elf_magic(const std::vector<uint8_t>& file)
{
    return file.size() >= 4 && file[0] == 0x7F && file[1] == 'E' && file[2] == 'L' && file[3] == 'F';
}

// Declare it after the buffer it reads, so that it is destroyed first when an exception unwinds. A
// copy would end the same descriptor twice; null is fine for elf_end.
struct elf_handle {
    Elf* elf = nullptr;
    ~elf_handle() { elf_end(elf); }
};

struct file_descriptor {
    int fd = -1;
    ~file_descriptor() { if (fd >= 0) close(fd); }
};

// memory_size bytes at a program address (KSEG0/KSEG1, or physical below
// 0x80000000) must lie in RAM.
void check_fits_in_ram(const std::string& path, uint32_t address, uint64_t memory_size, uint32_t ram_size)
{
    const bool windowed = address >= 0x80000000u && address < 0xC0000000u;
    const uint32_t physical = fold_address(address);
    // The size is compared first, so ram_size - memory_size cannot wrap. With RAM of 0x04000000
    // bytes, 0x80060000 folds to 0x60000 and up to 0x03FA0000 bytes fit there. Addresses from
    // 0xC0000000 up are refused.
    if ((!windowed && address >= 0x80000000u) || memory_size > ram_size || physical > ram_size - memory_size)
        throw board_error(path + ": " + std::to_string(memory_size) + " bytes at " + hex(address) +
                          " do not fit in RAM of " + hex(ram_size) + " bytes");
}

}  // namespace

std::vector<uint8_t> read_file(const std::string& path, uint32_t max_size, const std::string& limit)
{
    file_descriptor file{open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0)
        throw board_error(path + ": cannot open: " + std::strerror(errno));
    struct stat status;
    if (fstat(file.fd, &status) != 0)
        throw board_error(path + ": cannot read: " + std::strerror(errno));
    // Opening a directory read-only succeeds, so it has to be turned away here.
    if (S_ISDIR(status.st_mode))
        throw board_error(path + ": is a directory");
    const board_error too_long(path + ": longer than " + limit);
    std::vector<uint8_t> bytes;
    if (S_ISREG(status.st_mode)) {
        if (static_cast<uint64_t>(status.st_size) > max_size)
            throw too_long;
        bytes.reserve(static_cast<size_t>(status.st_size));
    }
    // Pipes and devices tell no size: one byte past max_size shows the file too long.
    uint8_t chunk[1 << 16];
    for (;;) {
        // bytes.size() is at most max_size here, so at least one byte is asked for and a result of
        // 0 means end of file. With max_size 100 and 100 bytes read, one more is requested; if it
        // arrives, the file is too long.
        const size_t wanted = std::min(sizeof chunk, size_t{max_size} + 1 - bytes.size());
        const ssize_t got = read(file.fd, chunk, wanted);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw board_error(path + ": read error: " + std::strerror(errno));
        if (got == 0)
            return bytes;
        bytes.insert(bytes.end(), chunk, chunk + got);
        if (bytes.size() > max_size)
            throw too_long;
    }
}

loaded_image read_elf_image(const std::string& path, std::vector<uint8_t> file, uint32_t ram_size)
{
    // libelf requires this call before its other functions.
    if (elf_version(EV_CURRENT) == EV_NONE)
        throw board_error(std::string("libelf: ") + elf_errmsg(-1));
    loaded_image image;
    image.file = std::move(file);
    // libelf reads from the buffer and never writes to it.
    elf_handle h;
    h.elf = elf_memory(reinterpret_cast<char*>(image.file.data()), image.file.size());
    // An ar archive also yields a handle, hence the check of the kind.
    if (h.elf == nullptr || elf_kind(h.elf) != ELF_K_ELF)
        throw board_error(path + ": not a readable ELF file");
    GElf_Ehdr ehdr;
    if (gelf_getehdr(h.elf, &ehdr) == nullptr)
        throw board_error(path + ": bad ELF header: " + elf_errmsg(-1));
    if (ehdr.e_ident[EI_CLASS] != ELFCLASS32 || ehdr.e_ident[EI_DATA] != ELFDATA2MSB)
        throw board_error(path + ": not a 32-bit big-endian ELF file");
    if (ehdr.e_machine != EM_MIPS)
        throw board_error(path + ": ELF file does not target MIPS");
    if (ehdr.e_type != ET_EXEC)
        throw board_error(path + ": ELF file is not an executable");

    size_t count = 0;
    if (elf_getphdrnum(h.elf, &count) != 0)
        throw board_error(path + ": bad program headers: " + elf_errmsg(-1));
    image.entry = static_cast<uint32_t>(ehdr.e_entry);
    std::vector<size_t> numbers;   // program header index of each segment
    const uint64_t file_size = image.file.size();
    for (size_t i = 0; i < count; ++i) {
        GElf_Phdr phdr;
        if (gelf_getphdr(h.elf, static_cast<int>(i), &phdr) == nullptr)
            throw board_error(path + ": bad program header " + std::to_string(i));
        if (phdr.p_type != PT_LOAD || phdr.p_memsz == 0)
            continue;
        // The offset is tested before the subtraction, which could otherwise wrap. In a 1000-byte
        // file, offset 900 leaves 100 bytes, so a p_filesz of 200 is refused.
        if (phdr.p_filesz > phdr.p_memsz || phdr.p_offset > file_size || phdr.p_filesz > file_size - phdr.p_offset)
            throw board_error(path + ": PT_LOAD segment " + std::to_string(i) + " lies outside the file");
        const uint32_t address = static_cast<uint32_t>(phdr.p_paddr);
        check_fits_in_ram(path, address, phdr.p_memsz, ram_size);
        image.segments.push_back({address, static_cast<uint32_t>(phdr.p_offset), static_cast<uint32_t>(phdr.p_filesz),
                                  static_cast<uint32_t>(phdr.p_memsz)});
        numbers.push_back(i);
    }
    if (image.segments.empty())
        throw board_error(path + ": ELF file has no loadable segment");
    // The extents are physical, so a KSEG0 segment can collide with a KSEG1 one. Ends are
    // exclusive: segments that merely touch pass.
    for (size_t a = 0; a < image.segments.size(); ++a)
        for (size_t b = a + 1; b < image.segments.size(); ++b) {
            const address_range x = physical_extent(image.segments[a]);
            const address_range y = physical_extent(image.segments[b]);
            if (x.begin < y.end && y.begin < x.end)
                throw board_error(path + ": PT_LOAD segments " + std::to_string(numbers[a]) + " and " +
                                  std::to_string(numbers[b]) + " overlap in RAM");
        }
    return image;
}

loaded_image read_image(const board_config& config)
{
    std::vector<uint8_t> file =
        read_file(config.image_path, config.ram_size, "the RAM of " + hex(config.ram_size) + " bytes");
    // Only detect looks at the magic. With flat, even an ELF file is placed byte for byte; with
    // elf, read_elf_image rejects what is not one.
    const bool elf = config.format == image_format::elf ||
                     (config.format == image_format::detect && has_elf_magic(file));
    if (elf)
        return read_elf_image(config.image_path, std::move(file), config.ram_size);
    if (file.empty())
        throw board_error(config.image_path + ": empty image");
    check_fits_in_ram(config.image_path, config.load_address, file.size(), config.ram_size);
    loaded_image image;
    image.entry = config.load_address;
    // Fits 32 bits because read_file capped the length at ram_size. It must be taken before file
    // is moved from.
    const uint32_t size = static_cast<uint32_t>(file.size());
    image.segments.push_back({config.load_address, 0, size, size});
    image.file = std::move(file);
    return image;
}

address_range physical_extent(const image_segment& segment)
{
    const uint32_t begin = fold_address(segment.address);
    return {begin, begin + segment.memory_size};
}

// Follows segments that adjoin from the address on, in whatever order they are listed, until a
// pass adds nothing. From 0x80060000 with segments [0x70000, 0x80000) and [0x60000, 0x70000), the
// first pass reaches 0x70000 and the second 0x80000. Each growth raises the end, so the loop
// finishes. If no segment holds the address, the range is empty.
address_range extent_from(const loaded_image& image, uint32_t address)
{
    const uint32_t begin = fold_address(address);
    address_range extent{begin, begin};
    for (bool grown = true; grown;) {
        grown = false;
        for (const image_segment& segment : image.segments) {
            const address_range range = physical_extent(segment);
            if (range.begin <= extent.end && extent.end < range.end) {
                extent.end = range.end;
                grown = true;
            }
        }
    }
    return extent;
}

}  // namespace board
