"""Attributes read from modules (vellum, vellum.kestrel, ctypes) resolve as Python resolves them."""

import ctypes
import importlib.machinery
import types

import pytest

import atelier

BLOCK = ctypes.create_string_buffer(16)
CONTEXT = types.SimpleNamespace(this=ctypes.addressof(BLOCK))


def module(name, **attributes):
    made = types.ModuleType(name)
    vars(made).update(attributes)
    return made


def kestrel(**attributes):
    return module("vellum.kestrel", **attributes)


class ModuleWithKestrelProperty(types.ModuleType):
    # A type's data descriptor comes before the module's own namespace.
    @property
    def kestrel(self):
        return kestrel(internal_context_get=lambda: CONTEXT)


def subclass_instance():
    made = ModuleWithKestrelProperty("vellum")
    vars(made)["kestrel"] = kestrel()  # shadowed by the property
    return made


def partially_initialized():
    made = module("vellum")
    made.__spec__ = importlib.machinery.ModuleSpec("vellum", None)
    made.__spec__._initializing = True
    return made


class CollidingKey:
    """A namespace key that probes like "kestrel" and fails to compare, counting each try."""

    tries = 0

    def __hash__(self):
        return hash("kestrel")

    def __eq__(self, other):
        CollidingKey.tries += 1
        raise ValueError("cannot compare")


def with_colliding_key():
    made = module("vellum")
    vars(made)[CollidingKey()] = None
    return made


VELLUMS = {
    "plain modules": lambda: module("vellum", kestrel=kestrel(internal_context_get=lambda: CONTEXT)),
    "no kestrel": lambda: module("vellum"),
    "no internal_context_get": lambda: module("vellum", kestrel=kestrel()),
    "module __getattr__": lambda: module(
        "vellum", __getattr__=lambda name: kestrel(internal_context_get=lambda: CONTEXT)),
    "module subclass with a property": subclass_instance,
    "partially initialized": partially_initialized,
    "namespace key failing to compare": with_colliding_key,
}


def outcome(fetch):
    """What a fetch gives or raises, and how often it compared namespace keys."""
    CollidingKey.tries = 0
    try:
        result = fetch()
    except Exception as error:
        return type(error), str(error), CollidingKey.tries
    return type(result), result.value, CollidingKey.tries


@pytest.mark.parametrize("make_vellum", VELLUMS.values(), ids=VELLUMS.keys())
def test_context_fetch_matches_python(monkeypatch, make_vellum):
    package = make_vellum()
    monkeypatch.setattr(atelier, "vellum", package)
    expected = outcome(lambda: ctypes.c_void_p(int(package.kestrel.internal_context_get().this)))
    assert outcome(atelier._get_ctx) == expected


@pytest.mark.parametrize("name", ["c_void_p", "c_char_p", "byref"])
def test_ctypes_attributes_are_read_at_every_call(monkeypatch, name):
    calls = []
    original = getattr(ctypes, name)

    def recording(*args):
        calls.append(name)
        return original(*args)

    atelier.enable_handler()
    monkeypatch.setattr(ctypes, name, recording)
    atelier._qd_doc_handler_enable(None)
    assert calls
