#include "locale_check.hpp"

#include <cstring>

#include "fault_free_copy.hpp"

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

}  // namespace

std::optional<std::string> well_formed_locale(const char *locale) {
    // The one caller pointer the library reads, and ctypes turns a stray int into one.
    char copy[kMaxLocaleBytes];
    const std::size_t copied = copy_without_faulting(locale, copy, sizeof copy);
    const std::size_t length = strnlen(copy, copied);
    // Nothing readable, no terminator within the bound, or the memory ends before one.
    if (length == copied) return std::nullopt;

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
