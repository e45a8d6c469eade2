/*
 * Turns the configured image file into memory segments and an entry address. read_image loads the
 * whole file through read_file, then either passes the bytes to read_elf_image or wraps them as
 * one flat segment entered at its own start. Problems with the file end in a board_error that
 * begins with its path, so a caller gets a complete image or an exception.
 */
#include "sim/image_file.h"

#include <fstream>
#include <iterator>

#include <gelf.h>
#include <libelf.h>

namespace board {
namespace {

// The size test comes first, so a file shorter than four bytes is never indexed.
bool has_elf_magic(const std::vector<uint8_t>& file)
{
    return file.size() >= 4 && file[0] == 0x7F && file[1] == 'E' && file[2] == 'L' && file[3] == 'F';
}

// Releases the descriptor on the throwing paths too; elf_end accepts null, so a failed elf_memory
// needs no special case.
struct elf_handle {
    Elf* elf = nullptr;
    ~elf_handle() { elf_end(elf); }
};

}  // namespace

std::vector<uint8_t> read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw board_error(path + ": cannot open");
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        throw board_error(path + ": read error");
    return bytes;
}

loaded_image read_elf_image(const std::string& path, const std::vector<uint8_t>& file)
{
    // libelf wants its version agreed before any other call.
    if (elf_version(EV_CURRENT) == EV_NONE)
        throw board_error(std::string("libelf: ") + elf_errmsg(-1));
    // libelf reads from the buffer and never writes to it.
    std::vector<uint8_t> copy = file;
    // Declared after the copy and so destroyed before it: the descriptor must not outlive the
    // buffer it reads.
    elf_handle h;
    h.elf = elf_memory(reinterpret_cast<char*>(copy.data()), copy.size());
    if (h.elf == nullptr || elf_kind(h.elf) != ELF_K_ELF)
        throw board_error(path + ": not a readable ELF file");
    GElf_Ehdr ehdr;
    if (gelf_getehdr(h.elf, &ehdr) == nullptr)
        throw board_error(path + ": bad ELF header: " + elf_errmsg(-1));
    // gelf widens both ELF classes to the same structures, so the class and byte order have to be
    // checked explicitly.
    if (ehdr.e_ident[EI_CLASS] != ELFCLASS32 || ehdr.e_ident[EI_DATA] != ELFDATA2MSB)
        throw board_error(path + ": not a 32-bit big-endian ELF file");
    if (ehdr.e_machine != EM_MIPS)
        throw board_error(path + ": ELF file does not target MIPS");
    if (ehdr.e_type != ET_EXEC)
        throw board_error(path + ": ELF file is not an executable");

    size_t count = 0;
    if (elf_getphdrnum(h.elf, &count) != 0)
        throw board_error(path + ": bad program headers: " + elf_errmsg(-1));
    loaded_image image;
    image.entry = static_cast<uint32_t>(ehdr.e_entry);
    for (size_t i = 0; i < count; ++i) {
        GElf_Phdr phdr;
        if (gelf_getphdr(h.elf, static_cast<int>(i), &phdr) == nullptr)
            throw board_error(path + ": bad program header " + std::to_string(i));
        if (phdr.p_type != PT_LOAD || phdr.p_memsz == 0)
            continue;
        // The offset is checked before the subtraction, which therefore cannot wrap. In a 100-byte
        // file, offset 90 with 20 file bytes fails because 20 > 10.
        if (phdr.p_filesz > phdr.p_memsz || phdr.p_offset > file.size() ||
            phdr.p_filesz > file.size() - phdr.p_offset)
            throw board_error(path + ": PT_LOAD segment " + std::to_string(i) + " lies outside the file");
        image_segment segment;
        segment.address = static_cast<uint32_t>(phdr.p_paddr);
        segment.bytes.assign(file.begin() + static_cast<long>(phdr.p_offset),
                             file.begin() + static_cast<long>(phdr.p_offset + phdr.p_filesz));
        // A segment with 0x100 file bytes and a memory size of 0x180 gains 0x80 zeros here.
        segment.bytes.resize(phdr.p_memsz, 0);
        image.segments.push_back(std::move(segment));
    }
    if (image.segments.empty())
        throw board_error(path + ": ELF file has no loadable segment");
    return image;
}

loaded_image read_image(const board_config& config)
{
    std::vector<uint8_t> file = read_file(config.image_path);
    // A configured ELF format skips the magic test, so a file that is not ELF is then rejected
    // instead of being loaded flat.
    const bool elf = config.format == image_format::elf ||
                     (config.format == image_format::detect && has_elf_magic(file));
    if (elf)
        return read_elf_image(config.image_path, file);
    if (file.empty())
        throw board_error(config.image_path + ": empty image");
    loaded_image image;
    image.entry = config.load_address;
    image.segments.push_back({config.load_address, std::move(file)});
    return image;
}

}  // namespace board
