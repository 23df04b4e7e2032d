/*
 * Gives each distinct context the next free slot and a token computed from the slot number, so
 * issued_slot can turn a token back into its slot by arithmetic and refuse the rest. Slots fill in
 * order and are never freed, so those below issued_count_ are the issued ones. The public methods
 * take the mutex before calling issued_slot, which takes no lock itself.
 */
#include "handler_registry.hpp"

#include <algorithm>

namespace qd {
namespace {

// Tokens are tag | 16 * (slot + 1): always above 2^32, so a token cut to a
// 32-bit int can never match, and never a valid-looking small pointer.
static_assert(sizeof(std::uintptr_t) == 8, "tokens need 64-bit pointers");
constexpr std::uintptr_t kTokenTag = std::uintptr_t{0x7164} << 32;
constexpr std::uintptr_t kTagMask = ~std::uintptr_t{0xffffffff};
constexpr std::uintptr_t kSlotStride = 16;
static_assert(kSlotStride * (HandlerRegistry::kCapacity + 1) <= 0xffffffff);

// Slot 0 gives 0x716400000010 and slot 1 gives 0x716400000020.
std::uintptr_t token_for_slot(std::size_t slot) { return kTokenTag | kSlotStride * (slot + 1); }

}  // namespace

std::optional<std::uintptr_t> HandlerRegistry::enable(std::uintptr_t context,
                                                      std::string_view locale) {
    std::lock_guard lock(mutex_);
    std::size_t slot;
    if (auto found = slot_by_context_.find(context); found != slot_by_context_.end()) {
        slot = found->second;
    } else {
        if (issued_count_ == kCapacity) return std::nullopt;
        slot = issued_count_;
        // This can throw, so it comes before the count rises; a failed insertion leaves the slot
        // free for the next new context.
        slot_by_context_.emplace(context, slot);
        handlers_[slot].settings = default_setting_values();
        ++issued_count_;
    }
    std::array<char, kMaxLocaleBytes> &stored = handlers_[slot].locale;
    // Clears what is left of a longer earlier locale; copying at most 15 bytes then keeps a
    // terminator.
    stored.fill('\0');
    std::copy_n(locale.begin(), std::min(locale.size(), stored.size() - 1), stored.begin());
    return token_for_slot(slot);
}

bool HandlerRegistry::is_issued(std::uintptr_t token) const {
    std::lock_guard lock(mutex_);
    return issued_slot(token).has_value();
}

void HandlerRegistry::store_setting(std::uintptr_t token, std::size_t index, int value) {
    std::lock_guard lock(mutex_);
    if (auto slot = issued_slot(token)) handlers_[*slot].settings.at(index) = value;
}

std::optional<std::size_t> HandlerRegistry::issued_slot(std::uintptr_t token) const {
    if ((token & kTagMask) != kTokenTag) return std::nullopt;
    const std::uintptr_t offset = token & ~kTagMask;
    if (offset == 0 || offset % kSlotStride != 0) return std::nullopt;
    const std::size_t slot = offset / kSlotStride - 1;
    if (slot >= issued_count_) return std::nullopt;
    return slot;
}

HandlerRegistry &handler_registry() {
    // Deliberately leaked: threads may still call in while the process exits.
    static HandlerRegistry *const registry = new HandlerRegistry;
    return *registry;
}

}  // namespace qd
