// What the pieces of the atelier module share: the held modules, the
// global look-up rule, argument binding, failure raising and the module
// functions that the body binds.
#pragma once

#include "py_ref.hpp"
#include "texts.hpp"

#include <cstdint>
#include <initializer_list>

#if PY_VERSION_HEX < 0x030B0000 || PY_VERSION_HEX >= 0x030C0000
#error "atelier builds only for CPython 3.11: it reads the interpreter's 3.11 package context"
#endif

// Modules obtained once per runtime and kept until it ends (then forgotten, so that a
// runtime initialised again obtains its own). The module functions use these, never the
// module globals of the same names.
struct held_modules {
    PyObject *builtins_dict;  // namespace of the interpreter's builtins module
    PyObject *ctypes;
    PyObject *os;
    PyObject *os_path;  // taken from `os` at the first library load
};
extern held_modules held;

// Obtains the running interpreter's builtins namespace, once per runtime; -1 with an
// exception set on failure.
int hold_builtins() noexcept;
// Obtains `ctypes` or `os` the first time; later calls return the held module (borrowed).
PyObject *hold_module(PyObject **slot, const char *name) noexcept;

// The last result of one look-up site, reused while every dictionary it came from is
// unchanged. A dict's version tag changes at each modification and is never handed out
// twice, so an unchanged tag means the same dictionary with the same contents. Each
// site keeps its own (a function-local static), touched only under the GIL.
class lookup_cache {
public:
    // What `ns` gave last time (borrowed), or null when it or the builtins changed since.
    PyObject *hit(PyObject *ns) const noexcept
    {
        return found_ && version(ns) == namespace_version_
                       && (!builtins_version_ || version(held.builtins_dict) == builtins_version_)
                   ? found_
                   : nullptr;
    }
    // `found` came from `ns`, or from the builtins when `from_builtins`.
    void remember(PyObject *ns, PyObject *found, bool from_builtins) noexcept
    {
        namespace_version_ = version(ns);
        builtins_version_ = from_builtins ? version(held.builtins_dict) : 0;
        found_ = found;
    }

private:
    static std::uint64_t version(PyObject *dict) noexcept
    {
        return reinterpret_cast<PyDictObject *>(dict)->ma_version_tag;
    }

    std::uint64_t namespace_version_ = 0;
    std::uint64_t builtins_version_ = 0;  // 0: found in the namespace itself
    PyObject *found_ = nullptr;           // its dictionary holds it while the tags stand
};

// A module global by name: the module's namespace, then the builtins,
// else NameError. Looked up at every use so that rebinding takes effect.
py_ref lookup_global(PyObject *module, PyObject *name, lookup_cache &site) noexcept;
int store_global(PyObject *module, PyObject *name, PyObject *value) noexcept;

// `object.name` and `object.name()`, giving what the interpreter's own look-up gives.
py_ref get_attribute(PyObject *object, PyObject *name, lookup_cache &site) noexcept;
py_ref call_method_no_args(PyObject *object, PyObject *name, lookup_cache &site) noexcept;

// Refuses positional arguments as the interpreter does for a function without parameters;
// it refuses keywords itself. -1 with TypeError set.
int refuse_arguments(const char *function, Py_ssize_t nargs) noexcept;

// Binds vectorcall arguments to required parameters given by position or keyword.
// `bound` receives borrowed references. -1 with TypeError set on a wrong call.
int bind_arguments(const char *function, std::initializer_list<PyObject *> parameters,
                   PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames,
                   PyObject **bound) noexcept;

// Steps the two native wrappers share, each one call that can fail (null py_ref, exception set).
// `site` is the caller's cache for the look-up the step makes.
py_ref native_function(PyObject *module, PyObject *name, lookup_cache &site) noexcept;  // g_qddochandler.<name>
py_ref new_ctypes_cell(PyObject *type_name, lookup_cache &site) noexcept;  // ctypes.<type_name>()
py_ref ctypes_reference(PyObject *cell, lookup_cache &site) noexcept;      // ctypes.byref(cell)
py_ref thread_context(PyObject *module, lookup_cache &site) noexcept;      // _get_ctx()

// Joins the pieces into one text and raises it as a plain Exception. Always returns null.
PyObject *raise_native_failure(std::initializer_list<PyObject *> pieces) noexcept;

// The module file path `<directory of this shared object>/atelier.py`, made once per
// runtime (borrowed).
PyObject *module_file_path() noexcept;
void forget_module_file_path() noexcept;

// Fills a new, already registered module. New reference, or null with an exception set.
PyObject *run_module_body(PyObject *module) noexcept;

// The module functions, in the order the body binds them.
extern PyMethodDef enable_handler_definition;
extern PyMethodDef qd_doc_handler_configure_definition;
extern PyMethodDef qd_doc_handler_enable_definition;
extern PyMethodDef get_ctx_definition;
