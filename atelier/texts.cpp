#include "texts.hpp"

interned_texts texts;

namespace {
bool ready = false;
}  // namespace

int intern_texts() noexcept
{
    if (ready) {
        return 0;
    }
#define ATELIER_TEXT_MAKE(field, text)                                                             \
    if (!texts.field && !(texts.field = PyUnicode_InternFromString(text))) {                       \
        return -1;                                                                                 \
    }
    ATELIER_TEXTS(ATELIER_TEXT_MAKE)
#undef ATELIER_TEXT_MAKE
    if (!texts.zero && !(texts.zero = PyLong_FromLong(0))) {
        return -1;
    }
    if (!texts.locale_keyword && !(texts.locale_keyword = PyTuple_Pack(1, texts.locale))) {
        return -1;
    }
    ready = true;
    return 0;
}

void forget_texts() noexcept
{
    texts = {};
    ready = false;
}
