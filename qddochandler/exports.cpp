// The C entry points. Nothing may throw past here, so each body is wrapped.
#include <cstdint>
#include <new>

#include "handler_registry.hpp"
#include "locale_check.hpp"
#include "messages.hpp"
#include "qddochandler.h"
#include "settings_table.hpp"

namespace {

// Returns the status it was given, so a check can store its message and leave in one statement; a
// null message_out just drops the message.
int fail(qd_status status, const char *message, char **message_out) noexcept {
    // Callers never free or write the message; the C signature just lacks const.
    if (message_out != nullptr) *message_out = const_cast<char *>(message);
    return status;
}

// Runs the body and turns what it throws into QD_ERR_INTERNAL. Both messages used here are fixed
// strings, so reporting a failed allocation needs no memory.
template <typename Body>
int guarded(char **message_out, Body body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc &) {
        return fail(QD_ERR_INTERNAL, qd::messages::kOutOfMemory, message_out);
    } catch (...) {
        return fail(QD_ERR_INTERNAL, qd::messages::kInternalError, message_out);
    }
}

}  // namespace

extern "C" int qd_doc_handler_enable_no_throw(void *context, const char *locale,
                                              void **handler_out, char **message_out) noexcept {
    return guarded(message_out, [&] {
        namespace msg = qd::messages;
        if (context == nullptr) return fail(QD_ERR_NULL_CONTEXT, msg::kNullContext, message_out);
        if (handler_out == nullptr) {
            return fail(QD_ERR_NULL_OUT_PARAM, msg::kNullHandlerOut, message_out);
        }
        // Owns the checked copy that chosen_locale views, so it has to outlive the call to enable,
        // which copies the bytes into the handler. It stays empty for a null locale, which selects
        // "en".
        std::optional<std::string> checked;
        if (locale != nullptr && !(checked = qd::well_formed_locale(locale))) {
            return fail(QD_ERR_BAD_LOCALE, msg::kBadLocale, message_out);
        }
        const std::string_view chosen_locale = checked ? *checked : qd::kDefaultLocale;
        const auto token = qd::handler_registry().enable(
            reinterpret_cast<std::uintptr_t>(context), chosen_locale);
        if (!token) {
            return fail(QD_ERR_TOO_MANY_HANDLERS,
                        msg::too_many_handlers(qd::HandlerRegistry::kCapacity), message_out);
        }
        *handler_out = reinterpret_cast<void *>(*token);
        // The cast matters: a lambda without a stated return type needs every return to have the
        // same type, and fail returns int.
        return static_cast<int>(QD_OK);
    });
}

extern "C" int qd_doc_handler_configure_no_throw(void *context, void *handler, int name,
                                                 int value, char **message_out) noexcept {
    return guarded(message_out, [&] {
        namespace msg = qd::messages;
        if (context == nullptr) return fail(QD_ERR_NULL_CONTEXT, msg::kNullContext, message_out);
        const auto token = reinterpret_cast<std::uintptr_t>(handler);
        qd::HandlerRegistry &registry = qd::handler_registry();
        if (!registry.is_issued(token)) {
            return fail(QD_ERR_UNKNOWN_HANDLER, msg::unknown_handler(token), message_out);
        }
        const qd::SettingRule *rule = qd::find_setting(name);
        if (rule == nullptr) {
            return fail(QD_ERR_UNKNOWN_SETTING, msg::unknown_setting(name), message_out);
        }
        if (!rule->accepts(value)) {
            return fail(QD_ERR_VALUE_OUT_OF_RANGE, msg::value_out_of_range(value, *rule),
                        message_out);
        }
        registry.store_setting(token, qd::setting_index(*rule), value);
        return static_cast<int>(QD_OK);
    });
}
