/*
 * Fills the process-wide slots on first use; a failed import leaves its slot null, so a later call
 * tries again.
 */
#include "handler_bridge.hpp"

held_modules held;

int hold_builtins() noexcept
{
    if (held.builtins_dict) {
        return 0;
    }
    PyObject *builtins = PyImport_ImportModule("builtins");
    if (!builtins) {
        return -1;
    }
    held.builtins_dict = PyModule_GetDict(builtins);
    // PyModule_GetDict lends its result, so the dictionary needs its own reference before the
    // module's is dropped.
    Py_INCREF(held.builtins_dict);
    Py_DECREF(builtins);
    return 0;
}

PyObject *hold_module(PyObject **slot, const char *name) noexcept
{
    if (!*slot) {
        *slot = PyImport_ImportModule(name);
    }
    return *slot;
}
