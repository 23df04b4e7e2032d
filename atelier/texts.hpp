// Names and fixed texts the module uses, each made and interned once per process.
#pragma once

#include <Python.h>

// The one list from which both the fields of interned_texts and the code that fills them are
// generated, so a new X(field, text) entry needs no other change. Field and text may differ: this_
// holds "this", which is a C++ keyword, and qd_doc_handler_enable_wrapper holds
// "_qd_doc_handler_enable". The compiler checks the field names but not the texts. Many of these
// are attribute or global names, so a misspelt one shows up only at run time, as an AttributeError
// or NameError. Each line but the last must end in a backslash.
#define ATELIER_TEXTS(X)                                                          \
    X(dunder_name, "__name__")                                                    \
    X(dunder_package, "__package__")                                              \
    X(dunder_builtins, "__builtins__")                                            \
    X(dunder_doc, "__doc__")                                                      \
    X(dunder_file, "__file__")                                                    \
    X(dunder_cached, "__cached__")                                                \
    X(dunder_import, "__import__")                                                \
    X(vellum, "vellum")                                                           \
    X(ctypes, "ctypes")                                                           \
    X(os, "os")                                                                   \
    X(platform, "platform")                                                       \
    X(g_qddochandler, "g_qddochandler")                                           \
    X(g_handler, "g_handler")                                                     \
    X(qd_doc_handler_enable_wrapper, "_qd_doc_handler_enable")                    \
    X(get_ctx, "_get_ctx")                                                        \
    X(kestrel, "kestrel")                                                         \
    X(internal_context_get, "internal_context_get")                               \
    X(this_, "this")                                                              \
    X(c_void_p, "c_void_p")                                                       \
    X(c_char_p, "c_char_p")                                                       \
    X(byref, "byref")                                                             \
    X(value, "value")                                                             \
    X(path, "path")                                                               \
    X(abspath, "abspath")                                                         \
    X(system, "system")                                                           \
    X(windows, "Windows")                                                         \
    X(cdll_class, "CDLL")                                                         \
    X(cdll_loader, "cdll")                                                        \
    X(load_library, "LoadLibrary")                                                \
    X(qd_doc_handler_enable_no_throw, "qd_doc_handler_enable_no_throw")           \
    X(qd_doc_handler_configure_no_throw, "qd_doc_handler_configure_no_throw")     \
    X(locale, "locale")                                                           \
    X(handler, "handler")                                                         \
    X(name, "name")                                                               \
    X(parent_suffix, "/..")                                                       \
    X(windows_library_suffix, "/qddochandler.dll")                                \
    X(library_suffix, "/qddochandler.so")                                         \
    X(empty, "")                                                                  \
    X(space, " ")                                                                 \
    X(enable_failure_prefix, "_qd_doc_handler_enable_no_throw() failed: e=")      \
    X(enable_failure_message_label, " errmess.value=")                            \
    X(configure_failure_prefix, "qd_doc_handler_configure() failed: e=")

// The single instance has static storage, so every field starts as null, and intern_texts() uses
// that to tell what it still has to make. A filled field keeps its reference for the rest of the
// process. Users borrow it, and must take a reference of their own before giving it to a call that
// takes one over.
struct interned_texts {
// Keeps the field name and drops the text, so X(os, "os") becomes the member PyObject *os.
#define ATELIER_TEXT_FIELD(field, text) PyObject *field;
    ATELIER_TEXTS(ATELIER_TEXT_FIELD)
#undef ATELIER_TEXT_FIELD
    PyObject *zero;              // the `level` argument of __import__
    // Contains the same string object as the locale field, so bind_arguments() matches this
    // keyword by pointer without comparing text.
    PyObject *locale_keyword;    // ("locale",), for the keyword call of the enable wrapper
};

// Valid once intern_texts() has succeeded.
extern interned_texts texts;

// Makes every text on the first call; later calls do nothing. -1 with an exception set on failure.
int intern_texts() noexcept;
// Drops every text unreleased, for a runtime that has ended.
void forget_texts() noexcept;
