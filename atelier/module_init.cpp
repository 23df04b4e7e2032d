// The initialisation export: single-phase, registering the module before its body runs.
#include "handler_bridge.hpp"

#include <cstring>

namespace {

// Process-wide; a package context replaces it with a copy that the definition keeps using.
const char *chosen_name = "atelier";

PyModuleDef module_definition = {
    PyModuleDef_HEAD_INIT,
    nullptr,  // m_name: written at every call
    nullptr,  // no docstring
    -1,       // state lives in the module's dictionary
    nullptr, nullptr, nullptr, nullptr, nullptr,
};

int choose_name() noexcept
{
    const char *context = _Py_PackageContext;
    if (context && std::strcmp(context, chosen_name) != 0) {
        char *copy = strdup(context);
        if (!copy) {
            PyErr_NoMemory();
            return -1;
        }
        chosen_name = copy;
    }
    return 0;
}

int register_module(PyObject *module) noexcept
{
    py_ref key = py_ref::steal(PyUnicode_FromString(chosen_name));
    if (!key) {
        return -1;
    }
    return PyDict_SetItem(PyImport_GetModuleDict(), key.get(), module);
}

// Takes a module whose body failed out of sys.modules, keeping the body's exception.
void unregister_failed_module(PyObject *module) noexcept
{
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    py_ref name = py_ref::borrow(PyDict_GetItemWithError(PyModule_GetDict(module), texts.dunder_name));
    if (name && PyDict_DelItem(PyImport_GetModuleDict(), name.get()) < 0) {
        PyErr_Clear();
    }
    PyErr_Clear();
    PyErr_Restore(type, value, traceback);
}

// The held modules and the library handle are process-wide, so only one interpreter may
// hold them: the main one, which outlives every other. A refusal holds nothing.
int refuse_other_interpreters() noexcept
{
    if (PyInterpreterState_Get() == PyInterpreterState_Main()) {
        return 0;
    }
    PyErr_SetString(PyExc_ImportError, "atelier can only be imported in the main interpreter");
    return -1;
}

}  // namespace

PyMODINIT_FUNC PyInit_atelier(void)
{
    if (refuse_other_interpreters() < 0 || hold_builtins() < 0 || intern_texts() < 0
        || choose_name() < 0) {
        return nullptr;
    }
    module_definition.m_name = chosen_name;
    py_ref module = py_ref::steal(PyModule_Create2(&module_definition, 1013));
    if (!module || register_module(module.get()) < 0) {
        return nullptr;
    }
    PyObject *filled = run_module_body(module.get());
    if (!filled) {
        unregister_failed_module(module.get());
    }
    return filled;
}
