/*
 * Reads and writes globals through the module's dictionary; reads fall back to held.builtins_dict,
 * so hold_builtins() must have succeeded before the first look-up.
 */
#include "handler_bridge.hpp"

py_ref lookup_global(PyObject *module, PyObject *name) noexcept
{
    PyObject *found = PyDict_GetItemWithError(PyModule_GetDict(module), name);
    // Null with an exception set is a failed look-up, not a missing name, so the search stops
    // there.
    if (!found && !PyErr_Occurred()) {
        found = PyDict_GetItemWithError(held.builtins_dict, name);
        if (!found && !PyErr_Occurred()) {
            PyErr_Format(PyExc_NameError, "name '%U' is not defined", name);
        }
    }
    return py_ref::borrow(found);
}

int store_global(PyObject *module, PyObject *name, PyObject *value) noexcept
{
    return PyDict_SetItem(PyModule_GetDict(module), name, value);
}
