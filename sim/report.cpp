// The result as JSON for tests and scripts, and as text for a reader.
#include <cstdio>

#include "sim/board.h"
#include "sim/hex.h"

namespace board {
namespace {

// Every byte stays recoverable: control characters and bytes of 0x80 and
// above become \u00XX (the console is bytes, not UTF-8).
std::string json_string(const std::string& bytes)
{
    std::string out = "\"";
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        switch (b) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            // 0x7F is escaped along with the high bytes. The escape has six characters, so with
            // its NUL it fits in eight.
            if (b < 0x20 || b >= 0x7F) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", b);
                out += escape;
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

// The switch has no default, which lets a compiler warn about an enumerator without a name; the
// final return serves values outside the enumeration.
const char* compare_name(compare_state state)
{
    switch (state) {
    case compare_state::not_requested: return "not_requested";
    case compare_state::not_reached: return "not_reached";
    case compare_state::equal: return "equal";
    case compare_state::differs: return "differs";
    }
    return "not_requested";
}

// The callback must return a std::string, because the separator in front of it is a bare character
// pointer. An empty vector gives "[]".
template <typename T, typename F>
std::string json_list(const std::vector<T>& items, F item)
{
    std::string out = "[";
    for (size_t i = 0; i < items.size(); ++i)
        out += (i ? "," : "") + item(items[i]);
    return out + "]";
}

std::string num(uint64_t value) { return std::to_string(value); }

}  // namespace

// Builds a single JSON object on one line, ended by a newline. Addresses and register values are
// decimal numbers, so 0x80060000 appears as 2147876864. Keys that depend on the outcome are left
// out when they do not apply, so a script must test for them before reading.
std::string result_json(const board_result& r)
{
    std::string out = "{";
    out += "\"outcome\":\"" + std::string(outcome_name(r.end)) + "\"";
    out += ",\"kernel_entered\":" + std::string(r.kernel_entered ? "true" : "false");
    out += ",\"stop_text_seen\":" + std::string(r.stop_text_seen ? "true" : "false");
    out += ",\"console\":" + json_string(r.console);
    out += ",\"instructions\":" + num(r.instructions);
    out += ",\"args\":[" + num(r.args[0]) + "," + num(r.args[1]) + "," + num(r.args[2]) + "," + num(r.args[3]) + "]";
    out += ",\"status\":" + num(r.status);
    out += ",\"pc\":" + num(r.pc);
    // Both fault keys appear together, and only for a run that ended in a fault; here an address
    // of 0 is still written.
    if (r.end == outcome::fault)
        out += ",\"fault\":" + json_string(r.fault) + ",\"fault_address\":" + num(r.fault_address);
    // Each covered range is a two-element array whose second number is the first address after the
    // range: one 32-byte line at 0x80060000 is [2147876864,2147876896].
    out += ",\"cache\":{\"dcache_ops\":" + num(r.cache.dcache_ops) + ",\"icache_ops\":" + num(r.cache.icache_ops) +
           ",\"other_ops\":" + num(r.cache.other_ops) + ",\"covered\":" +
           json_list(r.cache.covered, [](const address_range& a) { return "[" + num(a.begin) + "," + num(a.end) + "]"; }) +
           ",\"lines_out_of_order\":" + json_list(r.cache.lines_out_of_order, [](uint32_t l) { return num(l); }) + "}";
    out += ",\"syncs\":" + json_list(r.syncs, [](const sync_event& s) {
        return "{\"pc\":" + num(s.pc) + ",\"cache_ops_before\":" + num(s.cache_ops_before) + "}";
    });
    // The count is a recorded field of its own and is not taken from the length of the list that
    // follows it.
    out += ",\"stray_write_count\":" + num(r.stray_write_count);
    out += ",\"stray_writes\":" + json_list(r.stray_writes, [](const stray_write& w) {
        return "{\"pc\":" + num(w.pc) + ",\"address\":" + num(w.address) + ",\"size\":" + num(w.size) + "}";
    });
    out += ",\"soc_accesses\":" + json_list(r.soc_accesses, [](const soc_access& a) {
        return "{\"pc\":" + num(a.pc) + ",\"address\":" + num(a.address) + ",\"size\":" + num(a.size) +
               ",\"write\":" + (a.write ? "true" : "false") + ",\"value\":" + num(a.value) + "}";
    });
    out += ",\"compare\":\"" + std::string(compare_name(r.compare)) + "\"";
    // The offset has a meaning only when the comparison found a difference.
    if (r.compare == compare_state::differs)
        out += ",\"compare_first_difference\":" + num(r.compare_first_difference);
    return out + "}\n";
}

// Puts the console text first, unescaped, then a "---" line and the facts of the run. Long lists
// are shortened here; result_json writes them in full.
std::string result_summary(const board_result& r)
{
    std::string out = r.console;
    // The separator must start on its own line. A final carriage return counts as a line end too,
    // because the console sends CR after LF and its text then ends in "\n\r".
    if (!out.empty() && out.back() != '\n' && out.back() != '\r')
        out += "\n";
    out += "---\n";
    out += "outcome: " + std::string(outcome_name(r.end)) + " at pc " + hex(r.pc) + " after " +
           num(r.instructions) + " instructions\n";
    // An address of 0 is taken as none and left out of the text.
    if (r.end == outcome::fault)
        out += "fault: " + r.fault + (r.fault_address ? " (address " + hex(r.fault_address) + ")" : "") + "\n";
    // Printed only when the run went past kernel entry and ended for another reason, since the
    // outcome line already covers a stop at the kernel.
    if (r.kernel_entered && r.end != outcome::kernel)
        out += "kernel entered, then ran on\n";
    if (r.stop_text_seen)
        out += "stop text seen\n";
    out += "a0-a3: " + hex(r.args[0]) + " " + hex(r.args[1]) + " " + hex(r.args[2]) + " " + hex(r.args[3]) + "\n";
    out += "status: " + hex(r.status) + "\n";
    out += "cache: " + num(r.cache.dcache_ops) + " D writeback-invalidate, " + num(r.cache.icache_ops) +
           " I invalidate, " + num(r.cache.other_ops) + " other; lines";
    if (r.cache.covered.empty())
        out += " none";
    for (const address_range& a : r.cache.covered)
        out += " " + hex(a.begin) + "-" + hex(a.end);
    out += "\n";
    // Gives the number of such lines and the lowest address among them, as summarize_cache_ops
    // lists them in rising order.
    if (!r.cache.lines_out_of_order.empty())
        out += "cache: " + num(r.cache.lines_out_of_order.size()) +
               " lines without D writeback before I invalidate, first " + hex(r.cache.lines_out_of_order.front()) + "\n";
    out += "sync: " + num(r.syncs.size());
    // At most eight addresses are shown; the number before them is the full size of the list.
    for (size_t i = 0; i < r.syncs.size() && i < 8; ++i)
        out += " " + hex(r.syncs[i].pc);
    out += "\n";
    if (r.stray_write_count) {
        out += "stray writes: " + num(r.stray_write_count);
        // Also limited to eight entries, while the count printed above comes from the separate
        // counter.
        for (size_t i = 0; i < r.stray_writes.size() && i < 8; ++i)
            out += " [pc " + hex(r.stray_writes[i].pc) + " " + num(r.stray_writes[i].size) + " bytes at " +
                   hex(r.stray_writes[i].address) + "]";
        out += "\n";
    }
    if (!r.soc_accesses.empty())
        out += "SoC register accesses: " + num(r.soc_accesses.size()) + "\n";
    // A comparison that was not requested matches none of these branches and leaves no line.
    if (r.compare == compare_state::equal)
        out += "memory: equal to the compare file\n";
    else if (r.compare == compare_state::differs)
        out += "memory: differs from the compare file at offset " + hex(r.compare_first_difference) + "\n";
    else if (r.compare == compare_state::not_reached)
        out += "memory: not compared (the kernel was not entered)\n";
    return out;
}

}  // namespace board
