#pragma once

#include <cstdint>

namespace vesk::embed
{
// The hash that the generated resource tables are keyed by: h = 31 * h + byte over the
// name's bytes, each byte taken as a signed char (0x80..0xFF count as -128..-1), wrapping
// modulo 2^32. The lookup code that the writer emits computes exactly the same.
inline uint32_t resourceNameHash (const char* name) noexcept
{
    uint32_t h = 0;

    for (; *name != 0; ++name)
        h = 31u * h + static_cast<uint32_t> (static_cast<int32_t> (static_cast<signed char> (*name)));

    return h;
}
}  // namespace vesk::embed
