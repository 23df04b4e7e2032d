// libFuzzer harness for the two qddochandler entry points. Each input is a
// sequence of enable and configure calls with arbitrary contexts, handlers
// (issued, nudged off an issued one, cut to 32 bits, arbitrary, null), setting
// numbers, values and locale bytes. Every result is checked against the
// documented contract; a broken one aborts, which libFuzzer reports.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "qddochandler.h"

namespace {

// A string of 16 characters is already too long, since its terminator would be the 17th byte. Must
// stay equal to the library's kMaxLocaleBytes.
constexpr std::size_t kLocaleBound = 16;  // bytes the library may read
constexpr std::size_t kCallsPerInput = 64;

struct Range {
    int low;
    int high;
};
// Written out apart from the library's kSettings table, so a range changed in one place only shows
// up as an unexpected status. Both bounds are inclusive.
const std::map<int, Range> kSettingRanges = {
    {QD_SETTING_STRICT_PARSING, {0, 1}},
    {QD_SETTING_MAX_NESTING_DEPTH, {1, 1024}},
    {QD_SETTING_PAGE_CACHE_PAGES, {0, 65536}},
    {QD_SETTING_WARNING_LEVEL, {0, 3}},
};

// What the library has issued in this process; its registry outlives inputs too.
std::map<std::uintptr_t, std::uintptr_t> token_by_context;
// The same tokens held twice: the vector lets pick_handler choose one by index and its size tells
// when QD_MAX_HANDLERS is reached, while the set answers whether a handler was issued. fuzz_enable
// has to update both together with token_by_context.
std::vector<std::uintptr_t> issued_tokens;
std::set<std::uintptr_t> issued_set;

// Written to message cells first, so an untouched cell can be told apart.
char untouched_marker;
char *const kUntouched = &untouched_marker;

[[noreturn]] void finding(const char *what, long long detail)
{
    std::fprintf(stderr, "contract broken: %s (%lld)\n", what, detail);
    std::abort();
}

void require(bool holds, const char *what, long long detail)
{
    if (!holds) finding(what, detail);
}

// A failure must leave a short, terminated, printable-ASCII message.
void check_message(int status, char *message, bool asked)
{
    if (!asked) return;
    if (status == QD_OK) {
        require(message == kUntouched, "success wrote the message cell", status);
        return;
    }
    require(message != kUntouched && message != nullptr, "failure without a message", status);
    const std::size_t length = strnlen(message, 256);
    require(length > 0 && length < 256, "message empty or unterminated", status);
    for (std::size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(message[i]);
        require(c >= 0x20 && c <= 0x7e, "message not printable ASCII", c);
    }
}

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Independent reading of the documented locale form.
bool locale_well_formed(const char *locale)
{
    const std::size_t length = strnlen(locale, kLocaleBound);
    if (length == kLocaleBound) return false;
    std::size_t language = 0;
    while (language < length && is_letter(locale[language])) ++language;
    if (language < 2 || language > 3) return false;
    if (language == length) return true;
    if (locale[language] != '-' && locale[language] != '_') return false;
    const char *region = locale + language + 1;
    // For "de-CH" the letters stop at 2, so this is 5 - 2 - 1 = 2 and both remaining characters
    // must be letters; "es_419" leaves 3, which must be digits. A trailing separator, as in "de-",
    // leaves 0 and is refused.
    const std::size_t region_length = length - language - 1;
    if (region_length == 2) return is_letter(region[0]) && is_letter(region[1]);
    if (region_length == 3) return is_digit(region[0]) && is_digit(region[1]) && is_digit(region[2]);
    return false;
}

std::uintptr_t pick_context(FuzzedDataProvider &input)
{
    // Cases 1 and 2 share a result, so half of the values lead to the eight recurring contexts
    // 0x10000 to 0x101c0. Once the input is used up the provider returns the low bound, here the
    // null context.
    switch (input.ConsumeIntegralInRange(0, 3)) {
    case 0:
        return 0;
    case 1:
    case 2:
        // A few recurring contexts, so enabling again and reuse get exercised.
        return 0x10000 + 0x40 * input.ConsumeIntegralInRange(0, 7);
    default:
        return input.ConsumeIntegral<std::uintptr_t>();
    }
}

// The locale in a heap block of its exact size. The library copies it through the kernel
// (process_vm_readv), whose reads ASan does not see, so a read past the block would go
// unreported (only the fallback where that call is forbidden reads through write(), which
// ASan checks). What is checked instead, in fuzz_enable, is that each status matches this
// harness's own reading of the documented form of the first 16 bytes.
std::unique_ptr<char[]> pick_locale(FuzzedDataProvider &input)
{
    switch (input.ConsumeIntegralInRange(0, 2)) {
    case 0:
        return nullptr;
    case 1: {
        // Up to 20 characters, so some strings run past the 16-byte bound. A zero byte inside the
        // text ends the locale early for the library and for locale_well_formed alike.
        const std::string text = input.ConsumeRandomLengthString(kLocaleBound + 4);
        auto locale = std::make_unique<char[]>(text.size() + 1);
        std::memcpy(locale.get(), text.data(), text.size());
        locale[text.size()] = '\0';
        return locale;
    }
    default: {
        // No terminator within the bound: the library must stop reading at it.
        auto locale = std::make_unique<char[]>(kLocaleBound);
        // Starting at 1 keeps zero out, so no byte here can act as a terminator and
        // locale_well_formed refuses the block.
        for (std::size_t i = 0; i < kLocaleBound; ++i) {
            locale[i] = static_cast<char>(input.ConsumeIntegralInRange<int>(1, 255));
        }
        return locale;
    }
    }
}

std::uintptr_t pick_handler(FuzzedDataProvider &input)
{
    const int kind = input.ConsumeIntegralInRange(0, 4);
    if (kind == 4 || issued_tokens.empty()) {
        return input.ConsumeBool() ? 0 : input.ConsumeIntegral<std::uintptr_t>();
    }
    const std::uintptr_t issued =
        issued_tokens[input.ConsumeIntegralInRange<std::size_t>(0, issued_tokens.size() - 1)];
    switch (kind) {
    case 0:
    case 1:
        return issued;
    // Tokens lie 16 apart, so a shift such as +16 may land on another issued token, and 0 leaves
    // the token as it was. Both are allowed for, as fuzz_configure judges the final number by
    // issued_set and not by how it was made.
    case 2:
        return issued + input.ConsumeIntegralInRange<int>(-64, 64);
    default:
        return issued & 0xffffffffu;
    }
}

int pick_setting(FuzzedDataProvider &input)
{
    // The short range holds the four real numbers 1 to 4 and their nearest unknown neighbours,
    // which arbitrary integers would seldom hit.
    return input.ConsumeBool() ? input.ConsumeIntegralInRange(-1, 6) : input.ConsumeIntegral<int>();
}

int pick_value(FuzzedDataProvider &input, int setting)
{
    const auto range = kSettingRanges.find(setting);
    if (range == kSettingRanges.end() || input.ConsumeBool()) return input.ConsumeIntegral<int>();
    // Near the bounds, where off-by-one errors live.
    const int edge = input.ConsumeBool() ? range->second.low : range->second.high;
    // For the nesting depth this gives 0, 1 or 2 at the low end and 1023, 1024 or 1025 at the high
    // end.
    return edge + input.ConsumeIntegralInRange(-1, 1);
}

void fuzz_enable(FuzzedDataProvider &input)
{
    const std::uintptr_t context = pick_context(input);
    const std::unique_ptr<char[]> locale = pick_locale(input);
    const bool ask_handler = input.ConsumeIntegralInRange(0, 7) != 0;
    const bool ask_message = input.ConsumeBool();
    void *handler = nullptr;
    char *message = kUntouched;

    const int status = qd_doc_handler_enable_no_throw(
        reinterpret_cast<void *>(context), locale.get(), ask_handler ? &handler : nullptr,
        ask_message ? &message : nullptr);

    // The map is updated only at the end of this function, so the lookup shows what was known
    // before the call.
    const auto known = token_by_context.find(context);
    int expected = QD_OK;
    // Follows the documented order of checks, because an input can break several rules at once: a
    // null context with a bad locale must give QD_ERR_NULL_CONTEXT. A context already known
    // succeeds even when the limit is reached. QD_ERR_INTERNAL is never expected, so running out
    // of memory counts as a finding.
    if (context == 0) {
        expected = QD_ERR_NULL_CONTEXT;
    } else if (!ask_handler) {
        expected = QD_ERR_NULL_OUT_PARAM;
    } else if (locale && !locale_well_formed(locale.get())) {
        expected = QD_ERR_BAD_LOCALE;
    } else if (known == token_by_context.end() && issued_tokens.size() == QD_MAX_HANDLERS) {
        expected = QD_ERR_TOO_MANY_HANDLERS;
    }
    require(status == expected, "enable gave an unexpected status", status);
    check_message(status, message, ask_message);
    if (status != QD_OK) {
        require(handler == nullptr, "failed enable wrote the handler", status);
        return;
    }
    const auto token = reinterpret_cast<std::uintptr_t>(handler);
    require(token > 0xffffffffu, "token not above 2^32", static_cast<long long>(token));
    if (known != token_by_context.end()) {
        require(token == known->second, "same context, different token", 0);
        return;
    }
    // insert reports false in second when the token is already there, meaning two contexts would
    // share a handler.
    require(issued_set.insert(token).second, "new context got an issued token", 0);
    token_by_context.emplace(context, token);
    issued_tokens.push_back(token);
}

void fuzz_configure(FuzzedDataProvider &input)
{
    // Chosen without regard to the handler, since a token may be configured from any non-null
    // context.
    const std::uintptr_t context = pick_context(input);
    const std::uintptr_t handler = pick_handler(input);
    const int setting = pick_setting(input);
    const int value = pick_value(input, setting);
    const bool ask_message = input.ConsumeBool();
    char *message = kUntouched;

    const int status = qd_doc_handler_configure_no_throw(
        reinterpret_cast<void *>(context), reinterpret_cast<void *>(handler), setting, value,
        ask_message ? &message : nullptr);

    const auto range = kSettingRanges.find(setting);
    int expected = QD_OK;
    if (context == 0) {
        expected = QD_ERR_NULL_CONTEXT;
    } else if (issued_set.count(handler) == 0) {
        expected = QD_ERR_UNKNOWN_HANDLER;
    } else if (range == kSettingRanges.end()) {
        expected = QD_ERR_UNKNOWN_SETTING;
    } else if (value < range->second.low || value > range->second.high) {
        expected = QD_ERR_VALUE_OUT_OF_RANGE;
    }
    require(status == expected, "configure gave an unexpected status", status);
    check_message(status, message, ask_message);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    // Stops when the bytes run out or after 64 calls, which bounds the work a long input can
    // cause.
    for (std::size_t call = 0; call < kCallsPerInput && input.remaining_bytes() > 0; ++call) {
        if (input.ConsumeBool()) {
            fuzz_enable(input);
        } else {
            fuzz_configure(input);
        }
    }
    return 0;
}
