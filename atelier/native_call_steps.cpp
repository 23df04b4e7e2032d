/*
 * Supplies the small steps that come before a native call. native_function and thread_context go
 * through the module globals and so follow rebinding, while new_ctypes_cell and ctypes_reference
 * use the held ctypes module.
 */
#include "handler_bridge.hpp"

py_ref native_function(PyObject *module, PyObject *name) noexcept
{
    py_ref library = lookup_global(module, texts.g_qddochandler);
    if (!library) {
        return {};
    }
    // Until a library is stored, g_qddochandler is None and this read raises AttributeError. On a
    // ctypes library, a missing symbol raises the same error here, before any native call.
    return py_ref::steal(PyObject_GetAttr(library.get(), name));
}

py_ref new_ctypes_cell(PyObject *type_name) noexcept
{
    py_ref cell_type = get_attribute(held.ctypes, type_name);
    if (!cell_type) {
        return {};
    }
    return py_ref::steal(PyObject_CallNoArgs(cell_type.get()));
}

py_ref ctypes_reference(PyObject *cell) noexcept
{
    py_ref byref = get_attribute(held.ctypes, texts.byref);
    if (!byref) {
        return {};
    }
    return py_ref::steal(PyObject_CallOneArg(byref.get(), cell));
}

py_ref thread_context(PyObject *module) noexcept
{
    py_ref get_ctx = lookup_global(module, texts.get_ctx);
    if (!get_ctx) {
        return {};
    }
    return py_ref::steal(PyObject_CallNoArgs(get_ctx.get()));
}
