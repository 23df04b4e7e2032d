// _get_ctx(): the calling thread's document context as a ctypes.c_void_p, fetched afresh.
#include "handler_bridge.hpp"

namespace {

// Follows vellum.kestrel.internal_context_get().this and wraps the address it finds. vellum is
// read from the module globals at each call, while ctypes is the held module.
PyObject *get_ctx(PyObject *module, PyObject *) noexcept
{
    py_ref vellum = lookup_global(module, texts.vellum);
    if (!vellum) {
        return nullptr;
    }
    py_ref kestrel = get_attribute(vellum.get(), texts.kestrel);
    if (!kestrel) {
        return nullptr;
    }
    py_ref ctx = call_method_no_args(kestrel.get(), texts.internal_context_get);
    kestrel.reset();
    if (!ctx) {
        return nullptr;
    }
    py_ref address = py_ref::steal(PyObject_GetAttr(ctx.get(), texts.this_));
    if (!address) {
        return nullptr;
    }
    // c_void_p takes an int or None, so the object found under `this` is turned into an int first.
    py_ref ctx_int = py_ref::steal(PyNumber_Long(address.get()));
    address.reset();
    if (!ctx_int) {
        return nullptr;
    }
    py_ref c_void_p = get_attribute(held.ctypes, texts.c_void_p);
    if (!c_void_p) {
        return nullptr;
    }
    // The result carries the number alone: it holds no reference to ctx and does not keep the
    // context alive.
    return PyObject_CallOneArg(c_void_p.get(), ctx_int.get());
}

}  // namespace

PyMethodDef get_ctx_definition = {
    "_get_ctx",
    get_ctx,
    METH_NOARGS,
    "_get_ctx($module, /)\n--\n\n"
    "\n    Returns C++ bindings' context for current thread as a `ctypes.c_void_p`.\n    ",
};
