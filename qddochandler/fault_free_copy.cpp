#include "fault_free_copy.hpp"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>

#include <sys/uio.h>
#include <unistd.h>

namespace qd {
namespace {

// Addresses stay integers throughout: a bogus one may sit at the top of the address
// space, where pointer arithmetic would be undefined.

// The window is clipped at the top of the address space rather than wrapping.
std::size_t clipped(std::uintptr_t start, std::size_t size) noexcept {
    const std::uintptr_t after_start = std::numeric_limits<std::uintptr_t>::max() - start;
    return after_start < size ? static_cast<std::size_t>(after_start) + 1 : size;
}

std::uintptr_t page_size() noexcept {
    static const std::uintptr_t size = [] {
        const long queried = sysconf(_SC_PAGESIZE);
        // A smaller power of two still splits at every real page boundary.
        return queried > 0 ? static_cast<std::uintptr_t>(queried) : std::uintptr_t{4096};
    }();
    return size;
}

// process_vm_readv may copy each remote piece whole or not at all, and readability only
// changes where a page ends, so the window is cut there: a string that ends at the edge
// of readable memory still reads whole.
struct Pieces {
    std::array<iovec, 2> piece{};
    std::size_t count = 0;
};

Pieces split_at_page(std::uintptr_t start, std::size_t window) noexcept {
    const std::uintptr_t to_page_end = page_size() - start % page_size();
    const std::size_t first =
        window < to_page_end ? window : static_cast<std::size_t>(to_page_end);
    Pieces pieces;
    pieces.piece[pieces.count++] = iovec{reinterpret_cast<void *>(start), first};
    if (first < window) {
        const std::uintptr_t next_page = start + first;
        pieces.piece[pieces.count++] = iovec{reinterpret_cast<void *>(next_page), window - first};
    }
    return pieces;
}

}  // namespace

std::size_t copy_without_faulting(const char *address, char *copy, std::size_t size) noexcept {
    const auto start = reinterpret_cast<std::uintptr_t>(address);
    const std::size_t window = clipped(start, size);
    const Pieces pieces = split_at_page(start, window);
    iovec local{copy, window};
    const ssize_t copied =
        process_vm_readv(getpid(), &local, 1, pieces.piece.data(), pieces.count, 0);
    if (copied >= 0) return static_cast<std::size_t>(copied);
    if (errno == EFAULT) return 0;
    // Where the system forbids the call, the caller's pointer is all we have.
    const std::size_t length = strnlen(address, window);
    const std::size_t with_terminator = length < window ? length + 1 : length;
    std::memcpy(copy, address, with_terminator);
    return with_terminator;
}

}  // namespace qd
