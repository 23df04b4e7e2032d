// `__file__` as the body sets it: beside this shared object, whatever its own name.
#include "handler_bridge.hpp"

#include <dlfcn.h>
#include <libgen.h>

#include <cstdlib>
#include <cstring>

namespace {

// dirname() may change its argument, and the loader's string must stay as it is.
py_ref shared_object_directory() noexcept
{
    Dl_info info;
    if (!dladdr(reinterpret_cast<void *>(&module_file_path), &info) || !info.dli_fname) {
        PyErr_SetString(PyExc_ImportError, "cannot find the path of atelier's shared object");
        return {};
    }
    char *copy = strdup(info.dli_fname);
    if (!copy) {
        PyErr_NoMemory();
        return {};
    }
    const char *directory = dirname(copy);
    py_ref text = py_ref::steal(PyUnicode_DecodeUTF8(directory, std::strlen(directory), "strict"));
    std::free(copy);
    return text;
}

PyObject *file_path = nullptr;

}  // namespace

PyObject *module_file_path() noexcept
{
    if (!file_path) {
        py_ref directory = shared_object_directory();
        if (directory) {
            file_path = PyUnicode_FromFormat("%U/atelier.py", directory.get());
        }
    }
    return file_path;
}

void forget_module_file_path() noexcept
{
    file_path = nullptr;
}
