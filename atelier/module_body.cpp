// The module body: fills the namespace in a fixed order.
#include "handler_bridge.hpp"

namespace {

// A name that is not a str (code run by the registration can rebind it) has no dot.
int set_package_for_dotted_name(PyObject *ns) noexcept
{
    PyObject *name = PyDict_GetItemWithError(ns, texts.dunder_name);
    if (!name || !PyUnicode_Check(name)) {
        return PyErr_Occurred() ? -1 : 0;
    }
    const Py_ssize_t dot = PyUnicode_FindChar(name, '.', 0, PyUnicode_GET_LENGTH(name), -1);
    if (dot < 0) {
        return dot == -1 ? 0 : -1;
    }
    py_ref package = py_ref::steal(PyUnicode_Substring(name, 0, dot));
    return package ? PyDict_SetItem(ns, texts.dunder_package, package.get()) : -1;
}

int set_builtins_if_absent(PyObject *ns) noexcept
{
    const int present = PyDict_Contains(ns, texts.dunder_builtins);
    if (present != 0) {
        return present < 0 ? -1 : 0;
    }
    return PyDict_SetItem(ns, texts.dunder_builtins, held.builtins_dict);
}

// `__import__(name, globals, None, None, 0)` as the builtins namespace holds it now.
int import_and_bind(PyObject *ns, PyObject *name) noexcept
{
    py_ref import = py_ref::borrow(PyDict_GetItemWithError(held.builtins_dict, texts.dunder_import));
    if (!import) {
        if (!PyErr_Occurred()) {
            PyErr_SetString(PyExc_ImportError, "__import__ not found");
        }
        return -1;
    }
    // The module's namespace serves as the globals argument, and level 0 makes the import absolute
    // even when __package__ is set.
    PyObject *args[] = {name, ns, Py_None, Py_None, texts.zero};
    py_ref imported = py_ref::steal(PyObject_Vectorcall(import.get(), args, 5, nullptr));
    return imported ? PyDict_SetItem(ns, name, imported.get()) : -1;
}

// The slot and the namespace end up with the same module object. Rebinding the namespace entry
// later leaves the slot, and so the module functions, unchanged.
int bind_held_module(PyObject *ns, PyObject **slot, const char *name, PyObject *key) noexcept
{
    PyObject *module = hold_module(slot, name);
    return module ? PyDict_SetItem(ns, key, module) : -1;
}

int bind_functions(PyObject *module, PyObject *ns) noexcept
{
    // Held: each store below may release a replaced value whose finaliser rebinds __name__.
    py_ref module_name = py_ref::borrow(PyDict_GetItemWithError(ns, texts.dunder_name));
    if (!module_name && PyErr_Occurred()) {
        return -1;
    }
    for (PyMethodDef *definition : {&enable_handler_definition, &qd_doc_handler_configure_definition,
                                    &qd_doc_handler_enable_definition, &get_ctx_definition}) {
        py_ref function =
            py_ref::steal(PyCFunction_NewEx(definition, module, module_name.get()));
        if (!function || PyDict_SetItemString(ns, definition->ml_name, function.get()) < 0) {
            return -1;
        }
    }
    return 0;
}

}  // namespace

// The chain runs from top to bottom and stops at the first failure, leaving the entries already
// stored for the caller to deal with. Both handler globals start as None: without that entry, the
// first look-up in enable_handler() would raise NameError instead of finding a false value.
PyObject *run_module_body(PyObject *module) noexcept
{
    PyObject *ns = PyModule_GetDict(module);
    PyObject *file = nullptr;
    if (set_package_for_dotted_name(ns) < 0
        || set_builtins_if_absent(ns) < 0
        || PyDict_SetItem(ns, texts.dunder_doc, Py_None) < 0
        || !(file = module_file_path())
        || PyDict_SetItem(ns, texts.dunder_file, file) < 0
        || PyDict_SetItem(ns, texts.dunder_cached, Py_None) < 0
        || import_and_bind(ns, texts.vellum) < 0
        || bind_held_module(ns, &held.ctypes, "ctypes", texts.ctypes) < 0
        || bind_held_module(ns, &held.os, "os", texts.os) < 0
        || import_and_bind(ns, texts.platform) < 0
        || PyDict_SetItem(ns, texts.g_qddochandler, Py_None) < 0
        || PyDict_SetItem(ns, texts.g_handler, Py_None) < 0
        || bind_functions(module, ns) < 0) {
        return nullptr;
    }
    return Py_NewRef(module);
}
