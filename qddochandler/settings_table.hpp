// The numbered handler settings, their ranges and defaults.
#pragma once

#include <array>
#include <cstddef>

namespace qd {

struct SettingRule {
    int number;
    const char *label;
    int min_value;
    int max_value;
    int default_value;

    bool accepts(int value) const { return value >= min_value && value <= max_value; }
};

inline constexpr std::size_t kSettingCount = 4;

using SettingValues = std::array<int, kSettingCount>;

// Null when no setting has that number.
const SettingRule *find_setting(int number);

// Position of a rule's value inside SettingValues.
std::size_t setting_index(const SettingRule &rule);

SettingValues default_setting_values();

}  // namespace qd
