"""A vellum-like package whose context fetch costs no more than a compiled binding's.

`kestrel.internal_context_get` is a C-implemented callable that hands back one prepared
context, and the context's `this` is a plain int attribute, so no Python code runs in the
fetch. One context serves every thread: the benchmarks run in one thread.
"""

import ctypes
import itertools
import types

_CONTEXT_BYTES = 64


def make():
    """A new vellum-like module with its own context block."""
    block = ctypes.create_string_buffer(_CONTEXT_BYTES)
    # The context keeps its block, so the address stays valid as long as the context lives.
    context = types.SimpleNamespace(this=ctypes.addressof(block), block=block)
    kestrel = types.ModuleType("vellum.kestrel")
    kestrel.internal_context_get = itertools.repeat(context).__next__
    vellum = types.ModuleType("vellum")
    vellum.kestrel = kestrel
    return vellum
