/*
 * Collects the message pieces in a tuple, joins them and leaves the result pending as an
 * exception; if a step on the way fails, that step's own exception is left pending instead.
 */
#include "handler_bridge.hpp"

PyObject *raise_native_failure(std::initializer_list<PyObject *> pieces) noexcept
{
    py_ref parts = py_ref::steal(PyTuple_New(static_cast<Py_ssize_t>(pieces.size())));
    if (!parts) {
        return nullptr;
    }
    Py_ssize_t index = 0;
    for (PyObject *piece : pieces) {
        // PyTuple_SET_ITEM takes over a reference while the pieces are only borrowed, so each one
        // needs a new reference.
        PyTuple_SET_ITEM(parts.get(), index++, Py_NewRef(piece));
    }
    py_ref text = py_ref::steal(PyUnicode_Join(texts.empty, parts.get()));
    if (!text) {
        return nullptr;
    }
    // The built-in class itself: a rebound name `Exception` must not change what callers catch.
    py_ref error = py_ref::steal(PyObject_CallOneArg(PyExc_Exception, text.get()));
    if (error) {
        PyErr_SetObject(reinterpret_cast<PyObject *>(Py_TYPE(error.get())), error.get());
    }
    return nullptr;
}
