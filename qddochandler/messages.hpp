// Failure messages handed to callers. Fixed ones are static; formatted ones
// live in a per-thread buffer that the next formatted message overwrites.
#pragma once

#include <cstdint>

#include "settings_table.hpp"

namespace qd::messages {

inline constexpr const char *kNullContext = "null context";
inline constexpr const char *kNullHandlerOut = "null handler out-parameter";
inline constexpr const char *kBadLocale =
    "malformed locale; expected a language such as 'en' or 'de-CH'";
inline constexpr const char *kOutOfMemory = "out of memory";
inline constexpr const char *kInternalError = "internal error";

const char *too_many_handlers(std::size_t limit);
const char *unknown_handler(std::uintptr_t handler);
const char *unknown_setting(int number);
const char *value_out_of_range(int value, const SettingRule &rule);

}  // namespace qd::messages
