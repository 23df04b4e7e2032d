// Validation of the locale strings handlers are enabled with.
#pragma once

#include <cstddef>
#include <string_view>

namespace qd {

// Longest locale read from the caller; anything that long is malformed anyway.
inline constexpr std::size_t kMaxLocaleBytes = 16;

inline constexpr std::string_view kDefaultLocale = "en";

// Language of 2-3 ASCII letters, optionally '-' or '_' and a region of
// 2 ASCII letters or 3 ASCII digits. Reads at most kMaxLocaleBytes bytes.
bool is_well_formed_locale(const char *locale);

}  // namespace qd
