// Attribute reads with a shortcut for plain modules, giving what the general look-up gives.
#include "handler_bridge.hpp"

namespace {

// The module type and its base, both immutable built-ins, define dunders only.
bool is_dunder(PyObject *name) noexcept
{
    return PyUnicode_GET_LENGTH(name) >= 2 && PyUnicode_READ_CHAR(name, 0) == '_'
           && PyUnicode_READ_CHAR(name, 1) == '_';
}

bool is_plain_module(PyObject *object) noexcept
{
    return Py_IS_TYPE(object, &PyModule_Type);
}

}  // namespace

py_ref get_attribute(PyObject *object, PyObject *name, lookup_cache &site) noexcept
{
    // For a plain module and any other name, the general look-up's first stop is the
    // module's namespace; when the name is not there, the general path takes over.
    // The type is checked first: a module's class can be reassigned.
    if (is_plain_module(object) && !is_dunder(name)) {
        PyObject *ns = PyModule_GetDict(object);
        if (PyObject *cached = site.hit(ns)) {
            return py_ref::borrow(cached);
        }
        if (PyObject *found = PyDict_GetItemWithError(ns, name)) {
            site.remember(ns, found, false);
            return py_ref::borrow(found);
        }
        if (PyErr_Occurred()) {
            // As in the general look-up: an AttributeError from the namespace means "not there".
            if (!PyErr_ExceptionMatches(PyExc_AttributeError)) {
                return {};
            }
            PyErr_Clear();
        }
    }
    return py_ref::steal(PyObject_GetAttr(object, name));
}

py_ref call_method_no_args(PyObject *object, PyObject *name, lookup_cache &site) noexcept
{
    if (!is_plain_module(object)) {
        return py_ref::steal(PyObject_CallMethodNoArgs(object, name));
    }
    // On a module, a method call is the attribute, called.
    py_ref method = get_attribute(object, name, site);
    if (!method) {
        return {};
    }
    return py_ref::steal(PyObject_CallNoArgs(method.get()));
}
