// _get_ctx(): the calling thread's document context as a ctypes.c_void_p, fetched afresh.
#include "handler_bridge.hpp"

namespace {

PyObject *get_ctx(PyObject *module, PyObject *const *, Py_ssize_t nargs) noexcept
{
    if (refuse_arguments("_get_ctx", nargs) < 0) {
        return nullptr;
    }
    static lookup_cache vellum_site, kestrel_site, context_get_site, c_void_p_site;
    py_ref vellum = lookup_global(module, texts.vellum, vellum_site);
    if (!vellum) {
        return nullptr;
    }
    py_ref kestrel = get_attribute(vellum.get(), texts.kestrel, kestrel_site);
    if (!kestrel) {
        return nullptr;
    }
    py_ref ctx = call_method_no_args(kestrel.get(), texts.internal_context_get, context_get_site);
    kestrel.reset();
    if (!ctx) {
        return nullptr;
    }
    py_ref address = py_ref::steal(PyObject_GetAttr(ctx.get(), texts.this_));
    if (!address) {
        return nullptr;
    }
    py_ref ctx_int = py_ref::steal(PyNumber_Long(address.get()));
    address.reset();
    if (!ctx_int) {
        return nullptr;
    }
    py_ref c_void_p = get_attribute(held.ctypes, texts.c_void_p, c_void_p_site);
    if (!c_void_p) {
        return nullptr;
    }
    return PyObject_CallOneArg(c_void_p.get(), ctx_int.get());
}

}  // namespace

// FASTCALL rather than NOARGS: the interpreter specialises calls of the former only.
PyMethodDef get_ctx_definition = {
    "_get_ctx",
    reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(get_ctx)),
    METH_FASTCALL,
    "_get_ctx($module, /)\n--\n\n"
    "\n    Returns C++ bindings' context for current thread as a `ctypes.c_void_p`.\n    ",
};
