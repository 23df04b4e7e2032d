#include "handler_bridge.hpp"

py_ref native_function(PyObject *module, PyObject *name, lookup_cache &site) noexcept
{
    py_ref library = lookup_global(module, texts.g_qddochandler, site);
    if (!library) {
        return {};
    }
    // A CDLL object: its class defines __getattr__, so only the general look-up will do.
    return py_ref::steal(PyObject_GetAttr(library.get(), name));
}

py_ref new_ctypes_cell(PyObject *type_name, lookup_cache &site) noexcept
{
    py_ref cell_type = get_attribute(held.ctypes, type_name, site);
    if (!cell_type) {
        return {};
    }
    return py_ref::steal(PyObject_CallNoArgs(cell_type.get()));
}

py_ref ctypes_reference(PyObject *cell, lookup_cache &site) noexcept
{
    py_ref byref = get_attribute(held.ctypes, texts.byref, site);
    if (!byref) {
        return {};
    }
    return py_ref::steal(PyObject_CallOneArg(byref.get(), cell));
}

py_ref thread_context(PyObject *module, lookup_cache &site) noexcept
{
    py_ref get_ctx = lookup_global(module, texts.get_ctx, site);
    if (!get_ctx) {
        return {};
    }
    return py_ref::steal(PyObject_CallNoArgs(get_ctx.get()));
}
