"""A name rebound or deleted between two calls: the second call sees the change.

Each case calls once, so that whatever the first call found is there to be reused, then
changes one binding and calls again.
"""

import builtins
import ctypes
import types

import pytest

import atelier
from fake_library import FakeLibrary

MISSING = object()


def context_module(address):
    """A plain vellum.kestrel module whose context has the given address."""
    context = types.SimpleNamespace(this=address)
    kestrel = types.ModuleType("vellum.kestrel")
    kestrel.internal_context_get = lambda: context
    return kestrel


def vellum_module(address):
    vellum = types.ModuleType("vellum")
    vellum.kestrel = context_module(address)
    return vellum


def context_value():
    return atelier._get_ctx().value


# (object rebound, attribute, new value, the second call's context address; MISSING:
# the second call's result is what the new c_void_p made)
CONTEXT_CASES = {
    "module global vellum": (atelier, "vellum", vellum_module(0x1000), 0x1000),
    "vellum.kestrel": (atelier.vellum, "kestrel", context_module(0x2000), 0x2000),
    "kestrel.internal_context_get": (
        atelier.vellum.kestrel, "internal_context_get",
        lambda: types.SimpleNamespace(this=0x3000), 0x3000),
    "ctypes.c_void_p": (ctypes, "c_void_p", lambda address: ("made", address), MISSING),
}


@pytest.mark.parametrize("owner, name, value, expected", CONTEXT_CASES.values(),
                         ids=CONTEXT_CASES.keys())
def test_context_fetch_sees_a_rebinding(monkeypatch, owner, name, value, expected):
    first = context_value()
    monkeypatch.setattr(owner, name, value)
    second = atelier._get_ctx()
    if expected is MISSING:
        assert second == ("made", first)
    else:
        assert second.value == expected


@pytest.fixture
def only_in_builtins(monkeypatch):
    """`vellum` deleted from the module, and served by the builtins instead."""
    monkeypatch.delattr(atelier, "vellum")
    monkeypatch.setattr(builtins, "vellum", vellum_module(0x4000), raising=False)


@pytest.mark.parametrize("change, expected", [
    ("rebind the builtin", 0x5000),
    ("bind the module global again", 0x6000),
    ("delete the builtin", NameError),
])
def test_builtins_fallback_sees_a_change(monkeypatch, only_in_builtins, change, expected):
    assert context_value() == 0x4000
    if change == "rebind the builtin":
        monkeypatch.setattr(builtins, "vellum", vellum_module(0x5000))
    elif change == "bind the module global again":
        monkeypatch.setattr(atelier, "vellum", vellum_module(0x6000), raising=False)
    else:
        monkeypatch.delattr(builtins, "vellum")
    if expected is NameError:
        with pytest.raises(NameError, match="^name 'vellum' is not defined$"):
            context_value()
    else:
        assert context_value() == expected


def test_deleting_a_module_global_falls_back_to_the_builtin(monkeypatch):
    context_value()
    monkeypatch.setattr(builtins, "vellum", vellum_module(0x7000), raising=False)
    monkeypatch.delattr(atelier, "vellum")
    assert context_value() == 0x7000


@pytest.fixture
def fake(monkeypatch):
    library = FakeLibrary()
    monkeypatch.setattr(atelier, "g_qddochandler", library)
    return library


def enable():
    return atelier._qd_doc_handler_enable(None)


def configure():
    return atelier._qd_doc_handler_configure(None, 1, 0)


WRAPPERS = pytest.mark.parametrize("call", [enable, configure], ids=["enable", "configure"])


@WRAPPERS
@pytest.mark.parametrize("owner, name", [
    (atelier, "_get_ctx"), (ctypes, "c_void_p"), (ctypes, "c_char_p"), (ctypes, "byref"),
])
def test_wrapper_sees_a_rebinding(fake, monkeypatch, call, owner, name):
    call()
    used, original = [], getattr(owner, name)

    def recording(*args):
        used.append(name)
        return original(*args)

    monkeypatch.setattr(owner, name, recording)
    call()
    assert used


@WRAPPERS
def test_wrapper_sees_a_rebound_library(fake, monkeypatch, call):
    call()
    replacement = FakeLibrary()
    monkeypatch.setattr(atelier, "g_qddochandler", replacement)
    call()
    assert len(fake.enable_calls + fake.configure_calls) == 1
    assert len(replacement.enable_calls + replacement.configure_calls) == 1


def test_enable_handler_sees_a_cleared_handle(monkeypatch, tmp_path):
    atelier.enable_handler()
    assert atelier.enable_handler() is None
    monkeypatch.setattr(atelier, "g_qddochandler", 0)
    monkeypatch.setattr(atelier, "__file__", str(tmp_path / "atelier.py"))
    with pytest.raises(OSError, match="qddochandler.so"):
        atelier.enable_handler()
