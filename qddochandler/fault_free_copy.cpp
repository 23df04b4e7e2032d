#include "fault_free_copy.hpp"

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <new>

#include <fcntl.h>
#include <sys/mman.h>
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

// getpid() is a system call of its own, costing about a third of the copy, so the pid is
// kept: in a page the kernel wipes in the child of any fork, so that a child never reads
// its parent. Where that page cannot be had, the pid is asked for every time.
pid_t own_pid() noexcept {
    using kept_pid = std::atomic<pid_t>;
    static_assert(kept_pid::is_always_lock_free, "a wiped page must read as a pid of 0");
    static kept_pid *const kept = []() -> kept_pid * {
#ifdef MADV_WIPEONFORK
        void *page = mmap(nullptr, page_size(), PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (page == MAP_FAILED) return nullptr;
        if (madvise(page, page_size(), MADV_WIPEONFORK) == 0) return new (page) kept_pid(0);
        munmap(page, page_size());
#endif
        return nullptr;
    }();
    if (kept == nullptr) return getpid();
    pid_t pid = kept->load(std::memory_order_relaxed);
    if (pid == 0) {
        pid = getpid();
        kept->store(pid, std::memory_order_relaxed);
    }
    return pid;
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

// Both ends of a pipe, closed on every path.
struct Pipe {
    int ends[2] = {-1, -1};

    Pipe() noexcept {
        // Non-blocking, so a write can never wait on a full pipe.
        if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) ends[0] = ends[1] = -1;
    }
    ~Pipe() {
        for (int end : ends) {
            if (end >= 0) close(end);
        }
    }
    Pipe(const Pipe &) = delete;
    Pipe &operator=(const Pipe &) = delete;
};

// write() has the kernel read its source too, refusing an unreadable one with EFAULT.
// A byte at a time up to the terminator: this path is rare, and then no read runs past
// the string, which a sanitizer's write() wrapper would report. Without a pipe no safe
// read is left, so nothing counts as readable.
std::size_t copy_through_pipe(std::uintptr_t start, std::size_t window, char *copy) noexcept {
    Pipe pipe;
    if (pipe.ends[0] < 0) return 0;
    std::size_t copied = 0;
    while (copied < window) {
        if (write(pipe.ends[1], reinterpret_cast<const void *>(start + copied), 1) != 1) break;
        if (read(pipe.ends[0], copy + copied, 1) != 1) break;
        if (copy[copied++] == '\0') break;
    }
    return copied;
}

}  // namespace

std::size_t copy_without_faulting(const char *address, char *copy, std::size_t size) noexcept {
    const auto start = reinterpret_cast<std::uintptr_t>(address);
    const std::size_t window = clipped(start, size);
    const Pieces pieces = split_at_page(start, window);
    iovec local{copy, window};
    const ssize_t copied =
        process_vm_readv(own_pid(), &local, 1, pieces.piece.data(), pieces.count, 0);
    if (copied >= 0) return static_cast<std::size_t>(copied);
    if (errno == EFAULT) return 0;
    // Forbidden here (seccomp sandboxes say EPERM or ENOSYS): still never read directly.
    return copy_through_pipe(start, window, copy);
}

}  // namespace qd
