// Target section of the decoder benchmark: everything runs on the simulated
// board, which counts the executed instructions.
//
//   target_bench STREAM LOADER_DECODER.bin LZMADEC.bin SCRIPT ARCHIVE WORK_DIR KERNEL_PART...
//
// 1. Each decoder program decodes STREAM once with decoding and once without
//    (the baseline: start code, call and halt); the difference is the
//    decode. The output is checked against the kernel data (the
//    KERNEL_PARTs concatenated).
// 2. An image built around STREAM by the image assembly boots to the kernel
//    hand-over; a per-block profile, attributed with the symbols of the
//    linked loader, splits the boot into the relocation copy, the decoding
//    and the cache maintenance.
// 3. The loader's sizes from the same link.
// WORK_DIR keeps the inputs, the image, the linked loader and the profiles.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/target/layout.h"
#include "image/assemble.h"
#include "image/files.h"
#include "image/link.h"
#include "sim/board.h"
#include "sim/mips_decode.h"
#include "start/memory_map.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t header_size = 13;
// 64 MiB, the limit passed with each file read here.
constexpr uint64_t file_limit = 64u << 20;

// `data` is a view into the buffer given to parse_stream, not a copy, so that buffer must outlive
// this object; main keeps it in `stream_bytes` to the end.
struct stream_info {
  uint32_t lc, lp, pb, size;
  byte_view data;
};

stream_info parse_stream(const byte_buffer& stream)
{
  if (stream.size() < header_size || stream[0] >= 225)
    throw std::runtime_error("the stream has no valid LZMA-alone header");
  uint32_t d = stream[0];
  // The three parameters are unpacked from one byte: 109 gives lc 1, lp 12 % 5 = 2 and pb 2. The
  // size is filled in below.
  stream_info info{d % 9, d / 9 % 5, d / 45, 0, byte_view(stream).subspan(header_size)};
  // Only the low four size bytes are read, least significant first. main then requires the result
  // to equal the length of the kernel data.
  for (int i = 0; i < 4; ++i)
    info.size |= uint32_t{stream[5 + i]} << (8 * i);
  return info;
}

std::string hex(uint32_t value)
{
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", value);
  return text;
}

// What one simulated run yields. A block profile is requested only for runs that decode.
struct decoder_run {
  uint64_t instructions = 0;
  std::vector<board::block_count> profile;
};

// One run of a decoder program on STREAM; checks the outcome and, when it
// decoded, the output.
decoder_run run_program(const byte_buffer& program, const stream_info& stream, const byte_buffer& kernel,
                        bool decode, const fs::path& input_path)
{
  byte_buffer image = program;
  // The input block has to start at the boundary that layout.h prescribes: a program of 0x1234
  // bytes is padded to 0x1240, which puts the block at 0x80101240.
  append_zeros_to_alignment(image, BENCH_INPUT_ALIGN);
  // These six words must keep the order of the fields in bench_input, as the programs read them
  // through that struct. The range-coded data follows directly, where the programs expect it at
  // `input + 1`.
  for (uint32_t word : {uint32_t{decode}, stream.lc, stream.lp, stream.pb, stream.size,
                        static_cast<uint32_t>(stream.data.size())})
    append_be32(image, word);
  image.insert(image.end(), stream.data.begin(), stream.data.end());
  write_files({{input_path, image}});

  board::board_config config;
  config.image_path = input_path.string();
  config.format = board::image_format::flat;
  config.load_address = BENCH_LOAD_ADDRESS;
  config.profile_blocks = decode;
  const board::board_result result = board::board_run(config);
  // Memory is inspected only after a regular halt; on any other end the result word and the output
  // may be incomplete.
  if (result.end != board::outcome::halt)
    throw std::runtime_error(input_path.string() + ": the program did not halt: " + result.fault);
  // A baseline run returns before it writes a result or any output, so there is nothing to check.
  if (decode) {
    if (result.read_word(BENCH_RESULT) != 0)
      throw std::runtime_error(input_path.string() + ": the decoder reported an error");
    // This compares length and contents, so `kernel` must be exactly stream.size bytes long; main
    // has checked that beforehand.
    if (result.read(BENCH_OUTPUT, stream.size) != kernel)
      throw std::runtime_error(input_path.string() + ": the decoded bytes differ from the kernel data");
  }
  return {result.instructions, result.profile};
}

// `size` is 0 for symbols that nm lists without one, such as plain labels. They can be found by
// name but never hold an address in function_at.
struct symbol {
  uint32_t address, size;
  std::string name;
};

// The defined symbols of an ELF file with their sizes, from the cross nm.
std::vector<symbol> read_symbols(const fs::path& elf)
{
  const std::string command = "mips-linux-gnu-nm -S --defined-only " + elf.string();
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr)
    throw std::runtime_error("cannot run " + command);
  std::vector<symbol> symbols;
  char line[512];
  while (std::fgets(line, sizeof line, pipe)) {
    // "address [size] type name": the type letter may look like hex digits.
    std::istringstream fields(line);
    std::vector<std::string> f;
    for (std::string field; fields >> field;)
      f.push_back(field);
    // The number of fields tells the two forms apart: "80100000 00000040 T startup" has four,
    // "80100000 T label" has three and gets size 0.
    if (f.size() == 4)
      symbols.push_back({uint32_t(std::stoul(f[0], nullptr, 16)), uint32_t(std::stoul(f[1], nullptr, 16)), f[3]});
    else if (f.size() == 3)
      symbols.push_back({uint32_t(std::stoul(f[0], nullptr, 16)), 0, f[2]});
  }
  // popen succeeds once a shell starts, so a missing or failing nm shows only in the exit status
  // collected here.
  if (pclose(pipe) != 0 || symbols.empty())
    throw std::runtime_error(command + " failed");
  return symbols;
}

// A C name, or the mangled name of a C++ function of that name.
bool names(const std::string& symbol_name, const std::string& name)
{
  // The length in the mangled form keeps longer names out: lzma_decode matches "_Z11lzma_decode"
  // plus its parameter types, but not "_Z13lzma_decode_x". Functions inside a namespace begin with
  // "_ZN" and do not match.
  return symbol_name == name || symbol_name.starts_with("_Z" + std::to_string(name.size()) + name);
}

// The first match wins. The reference points into `symbols`, which must stay alive and unchanged
// while it is used.
const symbol& find_symbol(const std::vector<symbol>& symbols, const std::string& name)
{
  for (const symbol& s : symbols)
    if (names(s.name, name))
      return s;
  throw std::runtime_error("the linked loader has no symbol " + name);
}

// The sized function symbol holding `address`, or nullptr.
const symbol* function_at(const std::vector<symbol>& symbols, uint32_t address)
{
  // Comparing the distance from the start avoids computing address + size, which could wrap at 32
  // bits; the test before it keeps the subtraction from going below zero.
  for (const symbol& s : symbols)
    if (s.size != 0 && address >= s.address && address - s.address < s.size)
      return &s;
  return nullptr;
}

// Whether a block's instructions include a word satisfying `test`.
template <typename Test>
bool block_has(const byte_buffer& flat, uint32_t offset, uint32_t count, Test test)
{
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t at = offset + 4 * i;
    // A block running past the end of the image has no match unless one of its earlier words
    // already satisfied the test.
    if (at + 4 > flat.size())
      return false;
    // The target is big-endian, so the word is put together byte by byte, independent of the host:
    // 8C 88 00 00 becomes 0x8C880000.
    const uint32_t word = uint32_t{flat[at]} << 24 | uint32_t{flat[at + 1]} << 16 | uint32_t{flat[at + 2]} << 8 |
                          flat[at + 3];
    if (test(word))
      return true;
  }
  return false;
}

void write_profile(const fs::path& path, std::vector<board::block_count> profile, const std::vector<symbol>& symbols,
                   uint32_t output_size)
{
  // Costliest blocks first, by instructions times runs. The profile is taken by value, so sorting
  // leaves the caller's order alone.
  std::sort(profile.begin(), profile.end(), [](const board::block_count& a, const board::block_count& b) {
    return a.instructions * a.executions > b.instructions * b.executions;
  });
  std::ostringstream text;
  text << "# block instructions runs instr/byte function+offset\n";
  char line[256];
  for (const board::block_count& b : profile) {
    const symbol* f = function_at(symbols, b.address);
    // The fourth column spreads a block's cost over the output: 10 instructions run 2,000,000
    // times for 4,000,000 decoded bytes give 5.000. A block outside every sized symbol is listed
    // as "?+0x0".
    std::snprintf(line, sizeof line, "%s %4u %10llu %8.3f %s+0x%x\n", hex(b.address).c_str(), b.instructions,
                  static_cast<unsigned long long>(b.executions),
                  double(b.instructions) * double(b.executions) / output_size, f ? f->name.c_str() : "?",
                  f ? b.address - f->address : 0);
    text << line;
  }
  const std::string s = text.str();
  write_files({{path, byte_buffer(s.begin(), s.end())}});
}

// Instructions of the boot by purpose. Each profiled block is added to exactly one field, so
// total() is the sum over the whole profile.
struct boot_split {
  uint64_t copy = 0, startup_cache = 0, decode = 0, kernel_cache = 0, other = 0;
  uint64_t total() const { return copy + startup_cache + decode + kernel_cache + other; }
};

}  // namespace

int main(int argc, char** argv)
{
  // Seven arguments are the minimum, which includes at least one kernel part.
  if (argc < 8) {
    std::fprintf(stderr,
                 "usage: %s STREAM LOADER_DECODER.bin LZMADEC.bin SCRIPT ARCHIVE WORK_DIR KERNEL_PART...\n", argv[0]);
    return 2;
  }
  try {
    const fs::path stream_path = argv[1];
    const fs::path work = argv[6];
    fs::create_directories(work);
    const byte_buffer stream_bytes = read_file(stream_path, file_limit, "stream");
    const stream_info stream = parse_stream(stream_bytes);
    byte_buffer kernel;
    for (int i = 7; i < argc; ++i) {
      const byte_buffer part = read_file(argv[i], file_limit, "kernel part");
      kernel.insert(kernel.end(), part.begin(), part.end());
    }
    // Checked before any simulation, because run_program reads stream.size bytes of output and
    // compares them with the whole kernel.
    if (kernel.size() != stream.size)
      throw std::runtime_error("the stream's size field does not match the kernel data");

    // 1. Both decoders.
    struct decoder {
      const char* name;
      const char* file;
      fs::path program;
      uint64_t instructions = 0;
    };
    // The order matters: entry 0 is the loader, whose profile is kept, and entry 1 is the divisor
    // of the ratio printed at the end.
    std::vector<decoder> decoders = {{"loader", "loader_decoder", argv[2]}, {"LzmaDec 9.22", "lzmadec", argv[3]}};
    std::vector<board::block_count> decoder_profile;
    for (decoder& d : decoders) {
      const byte_buffer program = read_file(d.program, file_limit, "decoder program");
      // The two images differ only in the `decode` word, so start code, call and halt cost the
      // same in both and cancel out: 40,000,500 instructions against a baseline of 500 leave
      // 40,000,000.
      const decoder_run base = run_program(program, stream, kernel, false, work / (std::string(d.file) + "-base.bin"));
      const decoder_run full = run_program(program, stream, kernel, true, work / (std::string(d.file) + ".bin"));
      d.instructions = full.instructions - base.instructions;
      // `d` is a reference into the vector, so its address identifies the first entry.
      if (&d == &decoders[0])
        decoder_profile = full.profile;
    }

    // 2. The boot of an image around the same stream.
    const link_inputs link{"mips-linux-gnu-", argv[4], argv[5]};
    assembly_request request;
    request.payload = stream_path;
    request.bin_out = work / "loader.bin";
    request.elf_out = work / "loader.elf";
    request.link = link;
    // The report of the assembly is collected here and not printed, which keeps the benchmark's
    // output to its own figures.
    std::ostringstream assembly_report;
    assemble(request, assembly_report);
    const fs::path linked_path = work / "linked.elf";
    // Symbols are read from this separately linked file. Their addresses fit the assembled image
    // only while both are made from the same stream and the same link inputs.
    write_files({{linked_path, link_loader(stream_bytes, link)}});
    const std::vector<symbol> symbols = read_symbols(linked_path);
    const byte_buffer flat = read_file(*request.bin_out, file_limit, "image");
    // The symbols come from the ELF file beside the decoder program: for x.bin there must be an
    // x.elf in the same directory.
    write_profile(work / "decoder-profile.txt", decoder_profile,
                  read_symbols(fs::path(decoders[0].program).replace_extension(".elf")), stream.size);

    const fs::path kernel_path = work / "kernel.bin";
    write_files({{kernel_path, kernel}});
    board::board_config config;
    config.image_path = request.elf_out->string();
    config.compare_path = kernel_path.string();
    config.profile_blocks = true;
    const board::board_result boot = board::board_run(config);
    // Both conditions are needed. A boot that stopped early, or entered a wrong kernel, would give
    // a split that does not describe a full decode. The console text and the fault go into the
    // message.
    if (!boot.kernel_entered || boot.compare != board::compare_state::equal)
      throw std::runtime_error("the image did not boot to its kernel intact: " + boot.console + boot.fault);
    // Addresses are looked up here as executed, without the translation from load to link address
    // that the split below applies.
    write_profile(work / "boot-profile.txt", boot.profile, symbols, stream.size);

    const uint32_t image_size = static_cast<uint32_t>(flat.size());
    boot_split split;
    for (const board::block_count& b : boot.profile) {
      // Before the relocation the code runs at the load address.
      uint32_t address = b.address;
      // Symbols carry link addresses, so a block at LOAD_ADDRESS + 0x40 is treated as one at
      // LINK_ADDRESS + 0x40. Addresses outside the loaded image are left as they are.
      if (address >= LOAD_ADDRESS && address - LOAD_ADDRESS < image_size)
        address = address - LOAD_ADDRESS + LINK_ADDRESS;
      // The 64-bit operand keeps the product from wrapping: 10 instructions run 500,000,000 times
      // already exceed 32 bits.
      const uint64_t cost = uint64_t{b.instructions} * b.executions;
      const symbol* f = function_at(symbols, address);
      // The flat image begins at the link address, so this distance is also the block's position
      // in `flat`.
      const uint32_t offset = address - LINK_ADDRESS;
      // One cache instruction is enough to mark the block, and the loop instructions around it are
      // then counted as cache maintenance too.
      const bool caches = block_has(flat, offset, b.instructions, [](uint32_t w) { return board::is_cache(w); });
      const std::string name = f ? f->name : "";
      const bool in_startup = names(name, "startup");
      // The cache test comes before the load test, so a startup block with both kinds of
      // instruction counts as cache maintenance. Blocks without a symbol have an empty name, match
      // none of the functions and end up in `other`.
      if (in_startup && caches)
        split.startup_cache += cost;
      else if (in_startup && block_has(flat, offset, b.instructions, [](uint32_t w) { return w >> 26 == 0x23; }))
        split.copy += cost;  // the block with the word load
      else if (names(name, "lzma_decode"))
        split.decode += cost;
      else if (names(name, "decompress_and_boot") && caches)
        split.kernel_cache += cost;
      else
        split.other += cost;
    }
    const uint32_t variables_start = find_symbol(symbols, "variables_start").address;
    // The span from the link address to variables_start is taken as the amount copied: 0x2000
    // bytes are 2048 words, or 256 lines if a line has 32 bytes. Both divisions round down.
    const uint32_t copy_words = (variables_start - LINK_ADDRESS) / 4;
    const uint32_t copy_lines = (variables_start - LINK_ADDRESS) / CACHE_LINE_SIZE;
    // The line index of the last byte minus that of the first, plus one, counts partly covered
    // lines as well. With 32-byte lines and an aligned start, 33 bytes give 32 / 32 - 0 + 1 = 2.
    const uint32_t kernel_lines =
        ((KERNEL_LOAD_ADDRESS + stream.size - 1) / CACHE_LINE_SIZE) - KERNEL_LOAD_ADDRESS / CACHE_LINE_SIZE + 1;

    // 3. Sizes.
    const uint32_t messages_start = find_symbol(symbols, "messages_start").address;
    const uint32_t payload_start = find_symbol(symbols, "payload_start").address;
    const uint32_t code = messages_start - LINK_ADDRESS;
    const uint32_t messages = payload_start - messages_start;
    const uint32_t decoder_code = find_symbol(symbols, "lzma_decode").size;

    const double size = stream.size;
    // `size` is a double, so these are fractional instructions per byte. It cancels in the ratio:
    // 30 against 50 per byte gives 0.600.
    const double ours = decoders[0].instructions / size, reference = decoders[1].instructions / size;
    std::printf("Target: board simulator (MIPS32 24Kc), %zu bytes of range-coded data, %u bytes decoded\n",
                stream.data.size(), stream.size);
    std::printf("%-13s %14s %12s\n", "decoder", "instructions", "instr/byte");
    for (const decoder& d : decoders)
      std::printf("%-13s %14llu %12.2f\n", d.name, static_cast<unsigned long long>(d.instructions),
                  d.instructions / size);
    std::printf("ratio loader / LzmaDec 9.22: %.3f (goal <= 0.70)\n", ours / reference);
    std::printf("boot of the image (%u bytes), instructions to the kernel hand-over: %llu\n", image_size,
                static_cast<unsigned long long>(split.total()));
    // Dividing by the number of words or lines gives the cost of one loop step, with any setup
    // inside the counted blocks spread over all of them.
    std::printf("  relocation copy            %12llu  %.2f per word (%u words)\n",
                static_cast<unsigned long long>(split.copy), double(split.copy) / copy_words, copy_words);
    std::printf("  cache maintenance, image   %12llu  %.2f per line (%u lines)\n",
                static_cast<unsigned long long>(split.startup_cache), double(split.startup_cache) / copy_lines,
                copy_lines);
    std::printf("  decoding                   %12llu  %.2f per byte\n", static_cast<unsigned long long>(split.decode),
                split.decode / size);
    std::printf("  cache maintenance, kernel  %12llu  %.2f per line (%u lines)\n",
                static_cast<unsigned long long>(split.kernel_cache), double(split.kernel_cache) / kernel_lines,
                kernel_lines);
    std::printf("  the rest                   %12llu\n", static_cast<unsigned long long>(split.other));
    // The goals are only printed as text next to the figures; missing one does not change the exit
    // status.
    std::printf("loader size: code %u bytes (goal < 5360), messages %u bytes (goal < 284), "
                "decoder %u bytes (%.1f%% of the code)\n",
                code, messages, decoder_code, 100.0 * decoder_code / code);
    std::printf("profiles: %s, %s\n", (work / "decoder-profile.txt").c_str(), (work / "boot-profile.txt").c_str());
    return 0;
  } catch (const std::exception& e) {
    // Failures from the checks and helpers above arrive here as exceptions, so a failed step ends
    // the run with status 1. Files already written to the work directory stay there.
    std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
    return 1;
  }
}
