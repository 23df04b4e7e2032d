#include "handler_bridge.hpp"

py_ref lookup_global(PyObject *module, PyObject *name, lookup_cache &site) noexcept
{
    PyObject *ns = PyModule_GetDict(module);
    if (PyObject *cached = site.hit(ns)) {
        return py_ref::borrow(cached);
    }
    PyObject *found = PyDict_GetItemWithError(ns, name);
    if (found) {
        site.remember(ns, found, false);
    } else if (!PyErr_Occurred()) {
        found = PyDict_GetItemWithError(held.builtins_dict, name);
        if (found) {
            site.remember(ns, found, true);
        } else if (!PyErr_Occurred()) {
            PyErr_Format(PyExc_NameError, "name '%U' is not defined", name);
        }
    }
    return py_ref::borrow(found);
}

int store_global(PyObject *module, PyObject *name, PyObject *value) noexcept
{
    return PyDict_SetItem(PyModule_GetDict(module), name, value);
}
