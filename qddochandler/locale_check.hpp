// Validation of the locale strings handlers are enabled with.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qd {

// Longest locale read from the caller; anything that long is malformed anyway.
inline constexpr std::size_t kMaxLocaleBytes = 16;

inline constexpr std::string_view kDefaultLocale = "en";

// A copy of the locale when it is a language of 2-3 ASCII letters, optionally
// '-' or '_' and a region of 2 ASCII letters or 3 ASCII digits; nullopt when it
// is malformed or unreadable. Reads at most kMaxLocaleBytes bytes and never
// faults on a bad address.
std::optional<std::string> well_formed_locale(const char *locale);

}  // namespace qd
