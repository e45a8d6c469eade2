/*
 * Turns a bare program file name into a path under SIM_PROGRAM_DIR, which both the symbol lookup
 * and the board configuration build on.
 */
#include "program_files.h"

#include <fcntl.h>
#include <gelf.h>
#include <libelf.h>
#include <optional>
#include <stdexcept>
#include <unistd.h>

std::string program_path(const std::string& file)
{
    return std::string(SIM_PROGRAM_DIR) + "/" + file;
}

uint32_t program_symbol(const std::string& elf_file, const std::string& name)
{
    const std::string path = program_path(elf_file);
    // libelf needs this call before elf_begin, which otherwise fails.
    elf_version(EV_CURRENT);
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0)
        throw std::runtime_error(path + ": cannot open");
    Elf* elf = elf_begin(fd, ELF_C_READ, nullptr);
    // Stays empty if elf_begin fails or no name matches, so both cases end in the same "no symbol"
    // error.
    std::optional<uint32_t> found;
    for (Elf_Scn* scn = nullptr; elf && (scn = elf_nextscn(elf, scn)) != nullptr;) {
        GElf_Shdr shdr;
        if (gelf_getshdr(scn, &shdr) == nullptr || shdr.sh_type != SHT_SYMTAB)
            continue;
        Elf_Data* data = elf_getdata(scn, nullptr);
        // A 160-byte table of 16-byte entries gives indices 0 to 9.
        for (size_t i = 0; data && i < shdr.sh_size / shdr.sh_entsize; ++i) {
            GElf_Sym sym;
            // The scan goes on after a match, so the last symbol of that name wins.
            if (gelf_getsym(data, static_cast<int>(i), &sym) && name == elf_strptr(elf, shdr.sh_link, sym.st_name))
                found = static_cast<uint32_t>(sym.st_value);
        }
    }
    elf_end(elf);
    close(fd);
    // Thrown only after elf_end and close, so a missing symbol leaks neither handle nor
    // descriptor.
    if (!found)
        throw std::runtime_error(path + ": no symbol " + name);
    return *found;
}

board::board_config program_config(const std::string& file)
{
    board::board_config config;
    config.image_path = program_path(file);
    return config;
}
