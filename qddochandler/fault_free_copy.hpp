// Copying a string from an address a caller handed over, which may not be readable.
#pragma once

#include <cstddef>

namespace qd {

// Copies the string at `address` into `copy`, at most `size` bytes (at most a page), and
// returns how many were copied: up to the first unreadable byte, and past the terminator
// only where the same page is readable. 0 when nothing is readable. The address itself
// is never dereferenced, so a bogus one cannot fault.
std::size_t copy_without_faulting(const char *address, char *copy, std::size_t size) noexcept;

}  // namespace qd
