#include "settings_table.hpp"

#include "qddochandler.h"

namespace qd {
namespace {

constexpr std::array<SettingRule, kSettingCount> kSettings{{
    {QD_SETTING_STRICT_PARSING, "strict parsing", 0, 1, 0},
    {QD_SETTING_MAX_NESTING_DEPTH, "max nesting depth", 1, 1024, 64},
    {QD_SETTING_PAGE_CACHE_PAGES, "page cache pages", 0, 65536, 256},
    {QD_SETTING_WARNING_LEVEL, "warning level", 0, 3, 1},
}};

}  // namespace

const SettingRule *find_setting(int number) {
    for (const SettingRule &rule : kSettings) {
        if (rule.number == number) return &rule;
    }
    return nullptr;
}

std::size_t setting_index(const SettingRule &rule) {
    return static_cast<std::size_t>(&rule - kSettings.data());
}

SettingValues default_setting_values() {
    SettingValues values{};
    for (std::size_t i = 0; i < kSettingCount; ++i) values[i] = kSettings[i].default_value;
    return values;
}

}  // namespace qd
