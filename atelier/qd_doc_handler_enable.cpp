// _qd_doc_handler_enable(locale): enables a handler in the calling thread's context.
#include "handler_bridge.hpp"

namespace {

// format(repr(value), ""), as the failure text shows each value.
py_ref shown_value(PyObject *value) noexcept
{
    // Because repr comes first, a bytes message is already text when it is formatted, so no bytes
    // warning arises here, unlike in the failure text of the configure function.
    py_ref repr = py_ref::steal(PyObject_Repr(value));
    if (!repr) {
        return {};
    }
    return py_ref::steal(PyObject_Format(repr.get(), texts.empty));
}

// Builds the failure text from both values. Status 2 with the message b'no locale' gives
// "_qd_doc_handler_enable_no_throw() failed: e=2 errmess.value=b'no locale'". Returns null on
// every path.
PyObject *raise_enable_failure(PyObject *status, PyObject *message_cell) noexcept
{
    py_ref shown_status = shown_value(status);
    if (!shown_status) {
        return nullptr;
    }
    py_ref message = py_ref::steal(PyObject_GetAttr(message_cell, texts.value));
    if (!message) {
        return nullptr;
    }
    py_ref shown_message = shown_value(message.get());
    if (!shown_message) {
        return nullptr;
    }
    return raise_native_failure({texts.enable_failure_prefix, shown_status.get(),
                                 texts.enable_failure_message_label, shown_message.get()});
}

// A new c_void_p from the address the library stored; the cell itself stays ours.
PyObject *handler_pointer(PyObject *handler_cell) noexcept
{
    static lookup_cache c_void_p_site;
    py_ref c_void_p = get_attribute(held.ctypes, texts.c_void_p, c_void_p_site);
    if (!c_void_p) {
        return nullptr;
    }
    py_ref address = py_ref::steal(PyObject_GetAttr(handler_cell, texts.value));
    if (!address) {
        return nullptr;
    }
    return PyObject_CallOneArg(c_void_p.get(), address.get());
}

PyObject *qd_doc_handler_enable(PyObject *module, PyObject *const *args, Py_ssize_t nargs,
                                PyObject *kwnames) noexcept
{
    PyObject *locale;
    if (bind_arguments("_qd_doc_handler_enable", {texts.locale}, args, nargs, kwnames, &locale) < 0) {
        return nullptr;
    }
    static lookup_cache library_site, handler_cell_site, message_cell_site, get_ctx_site,
        handler_ref_site, message_ref_site;
    py_ref native = native_function(module, texts.qd_doc_handler_enable_no_throw, library_site);
    if (!native) {
        return nullptr;
    }
    py_ref handler_cell = new_ctypes_cell(texts.c_void_p, handler_cell_site);
    if (!handler_cell) {
        return nullptr;
    }
    py_ref message_cell = new_ctypes_cell(texts.c_char_p, message_cell_site);
    if (!message_cell) {
        return nullptr;
    }
    py_ref ctx = thread_context(module, get_ctx_site);
    if (!ctx) {
        return nullptr;
    }
    py_ref handler_ref = ctypes_reference(handler_cell.get(), handler_ref_site);
    if (!handler_ref) {
        return nullptr;
    }
    py_ref message_ref = ctypes_reference(message_cell.get(), message_ref_site);
    if (!message_ref) {
        return nullptr;
    }
    PyObject *native_args[] = {ctx.get(), locale, handler_ref.get(), message_ref.get()};
    py_ref status = py_ref::steal(PyObject_Vectorcall(native.get(), native_args, 4, nullptr));
    if (!status) {
        return nullptr;
    }
    const int failed = PyObject_IsTrue(status.get());
    if (failed < 0) {
        return nullptr;
    }
    if (failed) {
        return raise_enable_failure(status.get(), message_cell.get());
    }
    return handler_pointer(handler_cell.get());
}

}  // namespace

// The parameter name in the signature text has to agree with texts.locale, which is what keyword
// calls are matched against.
PyMethodDef qd_doc_handler_enable_definition = {
    "_qd_doc_handler_enable",
    reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(qd_doc_handler_enable)),
    METH_FASTCALL | METH_KEYWORDS,
    "_qd_doc_handler_enable($module, /, locale)\n--\n\n"
    "\n    Call qd_doc_handler_enable(). Raises Python exception on error.\n    ",
};
