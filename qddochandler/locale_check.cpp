#include "locale_check.hpp"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include <sys/uio.h>
#include <unistd.h>

namespace qd {
namespace {

// Locale-independent on purpose: isalpha() would follow the process locale.
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

template <typename Predicate>
bool all_of(std::string_view text, Predicate predicate) {
    for (char c : text) {
        if (!predicate(c)) return false;
    }
    return true;
}

bool is_language(std::string_view text) {
    return (text.size() == 2 || text.size() == 3) && all_of(text, is_ascii_letter);
}

bool is_region(std::string_view text) {
    return (text.size() == 2 && all_of(text, is_ascii_letter)) ||
           (text.size() == 3 && all_of(text, is_ascii_digit));
}

// The locale is the one caller pointer the library reads, and ctypes turns a stray
// int into one. The kernel copies it for us and reports an unreadable address as
// EFAULT instead of the process faulting. One byte per remote piece makes the copy
// stop at the first unreadable byte, so a short string at the end of a mapping
// still reads whole. Returns the bytes copied, or -1 when none are readable.
ssize_t copy_without_faulting(const char *locale, char *copy) {
    iovec local{copy, kMaxLocaleBytes};
    // Addresses, not pointer arithmetic: a bogus locale may sit at the top of the address space.
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(locale);
    iovec remote[kMaxLocaleBytes];
    for (std::size_t i = 0; i < kMaxLocaleBytes; ++i) {
        remote[i] = iovec{reinterpret_cast<void *>(start + i), 1};
    }
    const ssize_t copied = process_vm_readv(getpid(), &local, 1, remote, kMaxLocaleBytes, 0);
    if (copied < 0 && errno != EFAULT) {
        // Where the system forbids the call, the caller's pointer is all we have.
        const std::size_t length = strnlen(locale, kMaxLocaleBytes);
        const std::size_t with_terminator = length < kMaxLocaleBytes ? length + 1 : length;
        std::memcpy(copy, locale, with_terminator);
        return static_cast<ssize_t>(with_terminator);
    }
    return copied;
}

}  // namespace

std::optional<std::string> well_formed_locale(const char *locale) {
    char copy[kMaxLocaleBytes];
    const ssize_t copied = copy_without_faulting(locale, copy);
    if (copied <= 0) return std::nullopt;
    const std::size_t length = strnlen(copy, static_cast<std::size_t>(copied));
    // No terminator within the bound, or the memory ends before one.
    if (length == static_cast<std::size_t>(copied)) return std::nullopt;

    const std::string_view text(copy, length);
    const std::size_t separator = text.find_first_of("-_");
    const bool well_formed =
        separator == std::string_view::npos
            ? is_language(text)
            : is_language(text.substr(0, separator)) && is_region(text.substr(separator + 1));
    if (!well_formed) return std::nullopt;
    return std::string(text);
}

}  // namespace qd
