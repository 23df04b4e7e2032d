#include "locale_check.hpp"

#include <cstring>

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

bool is_well_formed_locale(const char *locale) {
    const std::size_t length = strnlen(locale, kMaxLocaleBytes);
    if (length == kMaxLocaleBytes) return false;  // no terminator within the bound

    const std::string_view text(locale, length);
    const std::size_t separator = text.find_first_of("-_");
    if (separator == std::string_view::npos) return is_language(text);
    return is_language(text.substr(0, separator)) && is_region(text.substr(separator + 1));
}

}  // namespace qd
