// Handlers issued so far, one per distinct context address, never released.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "locale_check.hpp"
#include "qddochandler.h"
#include "settings_table.hpp"

namespace qd {

class HandlerRegistry {
public:
    static constexpr std::size_t kCapacity = QD_MAX_HANDLERS;

    // Token of the context's handler, created with default settings on first
    // use; nullopt once kCapacity handlers exist. May throw std::bad_alloc.
    std::optional<std::uintptr_t> enable(std::uintptr_t context, std::string_view locale);

    bool is_issued(std::uintptr_t token) const;

    // The token must be issued and the value already range-checked.
    void store_setting(std::uintptr_t token, std::size_t index, int value);

private:
    struct Handler {
        std::array<char, kMaxLocaleBytes> locale{};
        SettingValues settings{};
    };

    std::optional<std::size_t> issued_slot(std::uintptr_t token) const;

    mutable std::mutex mutex_;
    std::array<Handler, kCapacity> handlers_{};
    std::size_t issued_count_ = 0;
    std::unordered_map<std::uintptr_t, std::size_t> slot_by_context_;
};

HandlerRegistry &handler_registry();

}  // namespace qd
