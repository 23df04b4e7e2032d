// _qd_doc_handler_configure(handler, name, value): sets one numbered setting of a handler.
#include "handler_bridge.hpp"

namespace {

// Turns a true status into an exception and returns null on every path. Status 3 with the message
// b'bad name' gives "qd_doc_handler_configure() failed: e=3 b'bad name'"; a message cell left null
// shows as None.
PyObject *raise_configure_failure(PyObject *status, PyObject *message_cell) noexcept
{
    py_ref shown_status = py_ref::steal(PyObject_Repr(status));
    if (!shown_status) {
        return nullptr;
    }
    py_ref message = py_ref::steal(PyObject_GetAttr(message_cell, texts.value));
    if (!message) {
        return nullptr;
    }
    // format(), not repr(): bytes show their literal form, with the interpreter's bytes warning.
    py_ref shown_message = py_ref::steal(PyObject_Format(message.get(), texts.empty));
    if (!shown_message) {
        return nullptr;
    }
    return raise_native_failure(
        {texts.configure_failure_prefix, shown_status.get(), texts.space, shown_message.get()});
}

PyObject *qd_doc_handler_configure(PyObject *module, PyObject *const *args, Py_ssize_t nargs,
                                   PyObject *kwnames) noexcept
{
    PyObject *bound[3];
    if (bind_arguments("_qd_doc_handler_configure", {texts.handler, texts.name, texts.value}, args,
                       nargs, kwnames, bound) < 0) {
        return nullptr;
    }
    static lookup_cache library_site, message_cell_site, get_ctx_site, message_ref_site;
    py_ref native = native_function(module, texts.qd_doc_handler_configure_no_throw, library_site);
    if (!native) {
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
    py_ref message_ref = ctypes_reference(message_cell.get(), message_ref_site);
    if (!message_ref) {
        return nullptr;
    }
    PyObject *native_args[] = {ctx.get(), bound[0], bound[1], bound[2], message_ref.get()};
    py_ref status = py_ref::steal(PyObject_Vectorcall(native.get(), native_args, 5, nullptr));
    ctx.reset();
    message_ref.reset();
    if (!status) {
        return nullptr;
    }
    const int failed = PyObject_IsTrue(status.get());
    if (failed < 0) {
        return nullptr;
    }
    if (failed) {
        return raise_configure_failure(status.get(), message_cell.get());
    }
    Py_RETURN_NONE;
}

}  // namespace

// The two METH flags make the interpreter pass args, nargs and kwnames. The double cast hides that
// signature from the compiler, so flags and function must be changed together.
PyMethodDef qd_doc_handler_configure_definition = {
    "_qd_doc_handler_configure",
    reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(qd_doc_handler_configure)),
    METH_FASTCALL | METH_KEYWORDS,
    "_qd_doc_handler_configure($module, /, handler, name, value)\n--\n\n"
    "\n    Call qd_doc_handler_configure(). Raises Python exception on error.\n    ",
};
