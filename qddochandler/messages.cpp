#include "messages.hpp"

#include <cinttypes>
#include <cstdio>

namespace qd::messages {
namespace {

// Large enough for the longest message with every number at its widest.
thread_local char formatted[128];

// The arguments must match the pattern's conversions in type and number, as the pattern is passed
// on unchecked; text past 127 characters is cut.
template <typename... Args>
const char *format(const char *pattern, Args... args) {
    std::snprintf(formatted, sizeof formatted, pattern, args...);
    return formatted;
}

}  // namespace

const char *too_many_handlers(std::size_t limit) {
    return format("too many handlers (limit %zu)", limit);
}

const char *unknown_handler(std::uintptr_t handler) {
    return format("handler 0x%" PRIxPTR " was not issued by this library", handler);
}

const char *unknown_setting(int number) { return format("unknown setting %d", number); }

const char *value_out_of_range(int value, const SettingRule &rule) {
    return format("value %d out of range %d..%d for setting %d (%s)", value, rule.min_value,
                  rule.max_value, rule.number, rule.label);
}

}  // namespace qd::messages
