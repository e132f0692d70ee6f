// How much memory a program may give the values of a grid before it leaves them in their
// file and reads them again where it needs them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace gridio {

// A size as BATHYGRID_MEMORY gives it: a whole number of bytes, optionally followed by K,
// M, G or T (powers of 1024, either case) and then optionally by "B" or "iB", or the word
// "unlimited" (the largest size). Empty text, zero, other text or a size beyond 2^64 - 1
// bytes give nothing.
std::optional<std::uint64_t> parse_memory_size(std::string_view text);

// The budget of the run: BATHYGRID_MEMORY when it holds a size, else half of the physical
// memory (all of it when the system does not say). Read once; never fails.
std::uint64_t memory_budget();

// Whether the `nodes` values of a grid, 8 bytes each, fit within `budget` bytes; always
// true with the largest budget ("unlimited").
bool budget_holds_nodes(std::uint64_t nodes, std::uint64_t budget = memory_budget());

}  // namespace gridio
