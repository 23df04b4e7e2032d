#include "handler_bridge.hpp"

held_modules held;

namespace {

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
    // The running frame's builtins: those of the import system, which are the
    // interpreter's own. Unlike an import, neither sys.modules nor a hook can answer.
    held.builtins_dict = Py_NewRef(PyEval_GetBuiltins());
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
