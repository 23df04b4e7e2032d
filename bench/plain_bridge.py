"""The bridge written as a plain Python module: the baseline that atelier is measured against.

It makes the look-ups and ctypes calls such a module makes, in atelier's order, and fails
with the same texts.
"""

import vellum
import ctypes
import os
import platform

g_qddochandler = None
g_handler = None


def enable_handler():
    """Load qddochandler from this module's directory and enable its handler, once per process."""
    global g_qddochandler, g_handler
    if g_qddochandler:
        return
    root = os.path.abspath(f"{__file__}/..")
    if platform.system() == "Windows":
        library = ctypes.CDLL(f"{root}/qddochandler.dll")
    else:
        library = ctypes.cdll.LoadLibrary(f"{root}/qddochandler.so")
    g_qddochandler = library
    g_handler = _qd_doc_handler_enable(locale=None)


def _qd_doc_handler_configure(handler, name, value):
    native = g_qddochandler.qd_doc_handler_configure_no_throw
    message = ctypes.c_char_p()
    ctx = _get_ctx()
    status = native(ctx, handler, name, value, ctypes.byref(message))
    if status:
        raise Exception(f"qd_doc_handler_configure() failed: e={status!r} {message.value}")


def _qd_doc_handler_enable(locale):
    native = g_qddochandler.qd_doc_handler_enable_no_throw
    handler = ctypes.c_void_p()
    message = ctypes.c_char_p()
    ctx = _get_ctx()
    status = native(ctx, locale, ctypes.byref(handler), ctypes.byref(message))
    if status:
        raise Exception(
            f"_qd_doc_handler_enable_no_throw() failed: e={status!r} errmess.value={message.value!r}")
    return ctypes.c_void_p(handler.value)


def _get_ctx():
    return ctypes.c_void_p(int(vellum.kestrel.internal_context_get().this))
