/*
 * Makes each text in ATELIER_TEXTS, then the zero and the keyword tuple, and sets ready only when
 * all exist. After a failure the objects already made stay, and the next call makes just the rest.
 */
#include "texts.hpp"

interned_texts texts;

int intern_texts() noexcept
{
    static bool ready = false;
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
    // Packs texts.locale, so it has to come after the list has been expanded.
    if (!texts.locale_keyword && !(texts.locale_keyword = PyTuple_Pack(1, texts.locale))) {
        return -1;
    }
    ready = true;
    return 0;
}
