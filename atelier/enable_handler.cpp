// enable_handler(): loads qddochandler beside this module once and enables its handler.
#include "handler_bridge.hpp"
#include "load_turn.hpp"

namespace {

// abspath(format(__file__) + "/.."): the directory that holds the module's shared object.
py_ref module_directory(PyObject *module) noexcept
{
    static lookup_cache file_site;
    py_ref file = lookup_global(module, texts.dunder_file, file_site);
    if (!file) {
        return {};
    }
    py_ref file_text = py_ref::steal(PyObject_Format(file.get(), texts.empty));
    if (!file_text) {
        return {};
    }
    py_ref parent = py_ref::steal(PyUnicode_Concat(file_text.get(), texts.parent_suffix));
    if (!parent) {
        return {};
    }
    if (!held.os_path && !(held.os_path = PyObject_GetAttr(held.os, texts.path))) {
        return {};
    }
    py_ref abspath = py_ref::steal(PyObject_GetAttr(held.os_path, texts.abspath));
    if (!abspath) {
        return {};
    }
    return py_ref::steal(PyObject_CallOneArg(abspath.get(), parent.get()));
}

// 1 when platform.system() == "Windows", 0 otherwise, -1 on error.
int runs_on_windows(PyObject *module) noexcept
{
    static lookup_cache platform_site;
    py_ref platform = lookup_global(module, texts.platform, platform_site);
    if (!platform) {
        return -1;
    }
    py_ref system = py_ref::steal(PyObject_GetAttr(platform.get(), texts.system));
    if (!system) {
        return -1;
    }
    py_ref name = py_ref::steal(PyObject_CallNoArgs(system.get()));
    if (!name) {
        return -1;
    }
    py_ref same = py_ref::steal(PyObject_RichCompare(name.get(), texts.windows, Py_EQ));
    return same ? PyObject_IsTrue(same.get()) : -1;
}

// Picks the callable that opens a library: the CDLL class on Windows, the LoadLibrary method of
// ctypes.cdll elsewhere. Either one takes the path as its single argument, so load_library() can
// call both alike.
py_ref library_loader(bool windows) noexcept
{
    if (windows) {
        return py_ref::steal(PyObject_GetAttr(held.ctypes, texts.cdll_class));
    }
    py_ref cdll = py_ref::steal(PyObject_GetAttr(held.ctypes, texts.cdll_loader));
    if (!cdll) {
        return {};
    }
    return py_ref::steal(PyObject_GetAttr(cdll.get(), texts.load_library));
}

// Joins the directory and the platform's file name, so /opt/app gives /opt/app/qddochandler.so,
// and returns the library object. If the library cannot be opened, the result is null with the
// loader's exception set.
py_ref load_library(PyObject *directory, bool windows) noexcept
{
    py_ref loader = library_loader(windows);
    if (!loader) {
        return {};
    }
    py_ref directory_text = py_ref::steal(PyObject_Format(directory, texts.empty));
    if (!directory_text) {
        return {};
    }
    PyObject *suffix = windows ? texts.windows_library_suffix : texts.library_suffix;
    py_ref library_path = py_ref::steal(PyUnicode_Concat(directory_text.get(), suffix));
    if (!library_path) {
        return {};
    }
    return py_ref::steal(PyObject_CallOneArg(loader.get(), library_path.get()));
}

// 1 when g_qddochandler holds a true value, 0 when not, -1 on error.
int library_loaded(PyObject *module) noexcept
{
    static lookup_cache handle_site;
    py_ref current = lookup_global(module, texts.g_qddochandler, handle_site);
    return current ? PyObject_IsTrue(current.get()) : -1;
}

// Loads the library beside the module and stores its handle; -1 with an exception set.
int load_and_store(PyObject *module) noexcept
{
    py_ref directory = module_directory(module);
    if (!directory) {
        return -1;
    }
    const int windows = runs_on_windows(module);
    if (windows < 0) {
        return -1;
    }
    py_ref library = load_library(directory.get(), windows == 1);
    return library ? store_global(module, texts.g_qddochandler, library.get()) : -1;
}

PyObject *enable_handler(PyObject *module, PyObject *const *, Py_ssize_t nargs) noexcept
{
    if (refuse_arguments("enable_handler", nargs) < 0) {
        return nullptr;
    }
    for (;;) {
        const int loaded = library_loaded(module);
        if (loaded != 0) {
            return loaded < 0 ? nullptr : Py_NewRef(Py_None);
        }
        const load_turn turn = take_load_turn();
        if (turn == load_turn::mine) {
            break;
        }
        if (turn == load_turn::failed) {
            return nullptr;
        }
        // The loading call enables once it has loaded, as for a call that finds the handle.
        if (turn == load_turn::this_thread) {
            Py_RETURN_NONE;
        }
        // Waited for another thread's load, which may have failed: look again.
    }
    // Stored before enabling: a failed enable leaves the library loaded and is not retried.
    const int stored = load_and_store(module);
    end_load_turn();
    if (stored < 0) {
        return nullptr;
    }
    static lookup_cache enable_site;
    py_ref enable = lookup_global(module, texts.qd_doc_handler_enable_wrapper, enable_site);
    if (!enable) {
        return nullptr;
    }
    PyObject *args[] = {Py_None};
    py_ref handler = py_ref::steal(PyObject_Vectorcall(enable.get(), args, 0, texts.locale_keyword));
    if (!handler || store_global(module, texts.g_handler, handler.get()) < 0) {
        return nullptr;
    }
    Py_RETURN_NONE;
}

}  // namespace

// FASTCALL rather than NOARGS: the interpreter specialises calls of the former only.
PyMethodDef enable_handler_definition = {
    "enable_handler",
    reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(enable_handler)),
    METH_FASTCALL,
    "enable_handler($module, /)\n--\n\n"
    "\n    Load qddochandler from this module's directory and enable its document handler"
    "\n    in the calling thread's context, once per process.\n    ",
};
