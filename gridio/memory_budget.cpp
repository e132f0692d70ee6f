/*
 * Works out how many bytes of grid values the run may hold in memory. BATHYGRID_MEMORY is parsed
 * into bytes when it holds a valid size; otherwise half of physical memory is used, from sysconf.
 * The largest 64-bit value stands for no limit throughout. memory_budget fixes the figure once,
 * and budget_holds_nodes compares a node count with it at 8 bytes a node.
 */
#include "gridio/memory_budget.h"

#include <unistd.h>

#include <cstdlib>
#include <limits>

namespace gridio {

namespace {

constexpr std::uint64_t largest = std::numeric_limits<std::uint64_t>::max();

// The shift of a unit letter, or -1 for any other character.
int unit_shift(char c) {
    // Each letter gives a power of 1024 as a shift: "4G" becomes 4 << 30.
    switch (c) {
        case 'k':
        case 'K':
            return 10;
        case 'm':
        case 'M':
            return 20;
        case 'g':
        case 'G':
            return 30;
        case 't':
        case 'T':
            return 40;
        default:
            return -1;
    }
}

std::uint64_t half_of_physical_memory() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long page_size = ::sysconf(_SC_PAGE_SIZE);
    // When sysconf cannot tell the memory size, the largest value makes the budget unlimited.
    if (pages <= 0 || page_size <= 0) return largest;
    const auto count = static_cast<std::uint64_t>(pages);
    const auto size = static_cast<std::uint64_t>(page_size);
    if (count > largest / size) return largest;
    return count * size / 2;
}

std::uint64_t configured_budget() {
    if (const char* text = std::getenv("BATHYGRID_MEMORY"))
        if (const std::optional<std::uint64_t> size = parse_memory_size(text)) return *size;
    return half_of_physical_memory();
}

}  // namespace

std::optional<std::uint64_t> parse_memory_size(std::string_view text) {
    if (text == "unlimited") return largest;
    std::size_t at = 0;
    std::uint64_t number = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        const auto digit = static_cast<std::uint64_t>(text[at] - '0');
        // Accepts the digit only if number * 10 + digit stays within 64 bits.
        if (number > (largest - digit) / 10) return std::nullopt;
        number = number * 10 + digit;
    }
    if (at == 0) return std::nullopt;
    std::string_view rest = text.substr(at);
    int shift = 0;
    if (!rest.empty() && unit_shift(rest.front()) >= 0) {
        shift = unit_shift(rest.front());
        rest.remove_prefix(1);
        // "iB" counts only after a unit letter, while "B" is accepted with or without one. For
        // example, "512MiB" gives 512 << 20.
        if (rest == "iB") rest = {};
    }
    if (rest == "B") rest = {};
    if (!rest.empty() || number == 0) return std::nullopt;
    // Refuses a number whose shift would push bits past 64.
    if (number > (largest >> shift)) return std::nullopt;
    return number << shift;
}

std::uint64_t memory_budget() {
    // Computed on the first call only; later changes to the environment are not seen.
    static const std::uint64_t budget = configured_budget();
    return budget;
}

bool budget_holds_nodes(std::uint64_t nodes, std::uint64_t budget) {
    // The largest budget is tested apart, so that "unlimited" is never capped at largest / 8
    // nodes.
    return budget == largest || nodes <= budget / sizeof(double);
}

}  // namespace gridio
