"""Per-thread document contexts, as the document library's bindings hand them out."""

import ctypes
import threading

_CONTEXT_BYTES = 64


class Context:
    """One thread's document context; `this` is the address of its native block."""

    def __init__(self):
        # The block lives exactly as long as the context, so its address stays valid.
        self._block = ctypes.create_string_buffer(_CONTEXT_BYTES)

    @property
    def this(self):
        return ctypes.addressof(self._block)


_per_thread = threading.local()


def internal_context_get():
    """Return the calling thread's context, made on the thread's first call."""
    context = getattr(_per_thread, "context", None)
    if context is None:
        context = _per_thread.context = Context()
    return context
