"""_get_ctx(): the calling thread's document context, fetched afresh at every call."""

import builtins
import ctypes
import threading
import types

import pytest

import atelier
import vellum


def vellum_reporting(this):
    """A vellum-like object whose one context has the given `this`."""
    context = types.SimpleNamespace(this=this)
    return types.SimpleNamespace(kestrel=types.SimpleNamespace(internal_context_get=lambda: context))


class IntSubclass(int):
    pass


class Indexable:
    def __index__(self):
        return 4096


def test_returns_a_fresh_pointer_to_this_threads_context():
    first, second = atelier._get_ctx(), atelier._get_ctx()
    assert type(first) is ctypes.c_void_p and first is not second
    assert first.value == second.value == vellum.kestrel.internal_context_get().this


def test_each_thread_gets_its_own_context():
    seen = {}
    all_alive = threading.Barrier(8)

    # Every thread stays alive until all have looked, so no context is freed and reused.
    def record(index):
        seen[index] = (atelier._get_ctx().value, vellum.kestrel.internal_context_get().this)
        all_alive.wait(timeout=30)

    threads = [threading.Thread(target=record, args=(i,)) for i in range(8)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert all(got == reported for got, reported in seen.values())
    assert len({got for got, _ in seen.values()} | {atelier._get_ctx().value}) == 9


@pytest.mark.parametrize("this, expected", [
    (IntSubclass(1234), 1234),
    ("5678", 5678),
    (Indexable(), 4096),
    (0, None),  # a null pointer, without an error
])
def test_this_converts_like_int(monkeypatch, this, expected):
    monkeypatch.setattr(atelier, "vellum", vellum_reporting(this))
    pointer = atelier._get_ctx()
    assert type(pointer) is ctypes.c_void_p and pointer.value == expected


@pytest.mark.parametrize("package, error, words", [
    (vellum_reporting(None), TypeError, "int()"),
    (vellum_reporting("abc"), ValueError, "invalid literal"),
    (types.SimpleNamespace(kestrel=types.SimpleNamespace(internal_context_get=lambda: None)),
     AttributeError, "this"),
    (types.SimpleNamespace(kestrel=types.SimpleNamespace(internal_context_get=42)),
     TypeError, "not callable"),
    (types.SimpleNamespace(kestrel=types.SimpleNamespace()), AttributeError, "internal_context_get"),
    (types.SimpleNamespace(), AttributeError, "kestrel"),
])
def test_failures_pass_through_unchanged(monkeypatch, package, error, words):
    monkeypatch.setattr(atelier, "vellum", package)
    with pytest.raises(error, match=words):
        atelier._get_ctx()


def test_an_error_from_the_bindings_reaches_the_caller(monkeypatch):
    failure = RuntimeError("no context on this thread")

    def refuse():
        raise failure

    monkeypatch.setattr(atelier, "vellum", types.SimpleNamespace(
        kestrel=types.SimpleNamespace(internal_context_get=refuse)))
    with pytest.raises(RuntimeError) as raised:
        atelier._get_ctx()
    assert raised.value is failure


def test_vellum_is_looked_up_in_globals_then_builtins(monkeypatch):
    monkeypatch.delattr(atelier, "vellum")
    with pytest.raises(NameError, match=r"^name 'vellum' is not defined$"):
        atelier._get_ctx()
    monkeypatch.setattr(builtins, "vellum", vellum_reporting(11), raising=False)
    assert atelier._get_ctx().value == 11
    monkeypatch.setattr(atelier, "vellum", vellum_reporting(22), raising=False)
    assert atelier._get_ctx().value == 22


@pytest.mark.parametrize("replacement", [None, types.SimpleNamespace(c_void_p=lambda address: "fake")])
def test_rebinding_the_ctypes_global_changes_nothing(monkeypatch, replacement):
    monkeypatch.setattr(atelier, "ctypes", replacement)
    assert type(atelier._get_ctx()) is ctypes.c_void_p
    monkeypatch.delattr(atelier, "ctypes")
    assert type(atelier._get_ctx()) is ctypes.c_void_p
