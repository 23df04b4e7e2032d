"""atelier and its plain Python baseline, loaded side by side on the same library."""

import ctypes
import sys

from locations import BENCH, STANDIN

for directory in (BENCH, STANDIN):
    if str(directory) not in sys.path:
        sys.path.insert(0, str(directory))

import atelier  # noqa: E402
import compiled_like_vellum  # noqa: E402
import plain_bridge  # noqa: E402
import vellum as standin_vellum  # noqa: E402
from timed import ANY_VELLUM, ATELIER, PLAIN  # noqa: E402

# The baseline seeks its library beside its __file__: the installed module's, as atelier does.
plain_bridge.__file__ = atelier.__file__

BRIDGES = {ATELIER: atelier, PLAIN: plain_bridge}
# A path that never reads vellum runs with the stand-in in place.
VELLUMS = {
    "stand-in": standin_vellum,
    "compiled-like": compiled_like_vellum.make(),
    ANY_VELLUM: standin_vellum,
}


def load():
    """Loads qddochandler into both bridges once; returns the handler they enabled."""
    for bridge in BRIDGES.values():
        bridge.enable_handler()
    return atelier.g_handler


def use_vellum(vellum):
    """Makes both bridges fetch their context from `vellum` from now on."""
    for bridge in BRIDGES.values():
        bridge.vellum = vellum


def bridge_names(bridge, handler):
    """What the timed calls through `bridge` use."""
    return {
        "enable_handler": bridge.enable_handler,
        "get_ctx": bridge._get_ctx,
        "enable": bridge._qd_doc_handler_enable,
        "configure": bridge._qd_doc_handler_configure,
        "handler": handler,
    }


def floor_names(vellum, handler):
    """What the floors use: the outside callables, fetched once."""
    library = atelier.g_qddochandler
    return {
        "get": vellum.kestrel.internal_context_get,
        "c_void_p": ctypes.c_void_p,
        "c_char_p": ctypes.c_char_p,
        "byref": ctypes.byref,
        "enable_native": library.qd_doc_handler_enable_no_throw,
        "configure_native": library.qd_doc_handler_configure_no_throw,
        "handler": handler,
    }
