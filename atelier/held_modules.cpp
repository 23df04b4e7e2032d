#include "handler_bridge.hpp"

held_modules held;

namespace {

// PyEval_GetBuiltins() answers for the running frame, whose globals may name other
// builtins; a thread state that runs no frame gets the interpreter's own.
PyObject *interpreter_builtins() noexcept
{
    PyThreadState *frameless = PyThreadState_New(PyInterpreterState_Get());
    if (!frameless) {
        PyErr_NoMemory();
        return nullptr;
    }
    PyThreadState *caller = PyThreadState_Swap(frameless);
    PyObject *builtins = PyEval_GetBuiltins();
    PyThreadState_Swap(caller);
    PyThreadState_Clear(frameless);
    PyThreadState_Delete(frameless);
    return builtins;
}

// Finalisation ends every object of the runtime, so whatever was held goes unreleased and
// is obtained anew if the runtime is initialised again. No Python API may run here.
void forget_the_runtime() noexcept
{
    held = {};
    forget_texts();
    forget_module_file_path();
}

}  // namespace

int hold_builtins() noexcept
{
    if (held.builtins_dict) {
        return 0;
    }
    PyObject *builtins = interpreter_builtins();
    if (!builtins) {
        return -1;
    }
    held.builtins_dict = Py_NewRef(builtins);
    // Registered anew in each runtime: finalisation empties the list. Should the list be
    // full, only a later runtime in this process is affected.
    (void)Py_AtExit(forget_the_runtime);
    return 0;
}

PyObject *hold_module(PyObject **slot, const char *name) noexcept
{
    if (!*slot) {
        *slot = PyImport_ImportModule(name);
    }
    return *slot;
}
