"""The public entry enable_handler(): load the library beside the module once, enable once."""

import builtins
import ctypes
import os
import pathlib
import shutil
import threading
import types

import pytest

import atelier
from conftest import run_python_json
from fake_library import FakeLibrary

LOAD_AND_ENABLE = """
import json, atelier
{prelude}
before = [atelier.g_qddochandler, atelier.g_handler]
results = [atelier.enable_handler(), atelier.enable_handler()]
print(json.dumps({{
    "before": before,
    "results": results,
    "library": atelier.g_qddochandler._name,
    "handler": [type(atelier.g_handler).__name__, atelier.g_handler.value],
    "same_context_token": atelier._qd_doc_handler_enable(None).value,
    "configured": atelier._qd_doc_handler_configure(atelier.g_handler, 2, 1024),
}}))
"""


@pytest.mark.parametrize(
    "prelude",
    ["", "atelier.ctypes = atelier.os = None"],
    ids=["as-imported", "ctypes-and-os-globals-rebound"],
)
def test_fresh_process_loads_library_beside_module_and_enables(module_path, prelude):
    result = run_python_json(LOAD_AND_ENABLE.format(prelude=prelude))
    kind, token = result.pop("handler")
    assert kind == "c_void_p" and token > 2**32
    assert result == {
        "before": [None, None],
        "results": [None, None],
        "library": f"{module_path.parent}/qddochandler.so",
        "same_context_token": token,
        "configured": None,
    }


@pytest.fixture
def not_loaded(monkeypatch):
    """The state after import; the process's own handle and handler come back afterwards."""
    monkeypatch.setattr(atelier, "g_qddochandler", None)
    monkeypatch.setattr(atelier, "g_handler", None)


class Loading:
    """Both ctypes loaders replaced: each load is recorded and hands out `library`."""

    def __init__(self):
        self.library = FakeLibrary(address=2**40)
        self.loads = []

    def loader(self, kind):
        def load(*args, **kwargs):
            self.loads.append((kind, args, kwargs))
            return self.library

        return load


@pytest.fixture
def loading(monkeypatch, not_loaded):
    loading = Loading()
    monkeypatch.setattr(ctypes, "CDLL", loading.loader("CDLL"))
    monkeypatch.setattr(ctypes, "cdll", types.SimpleNamespace(LoadLibrary=loading.loader("LoadLibrary")))
    monkeypatch.setattr(atelier, "__file__", "/opt/lib/atelier.py")
    return loading


def test_later_calls_return_at_once(not_loaded, monkeypatch):
    atelier.enable_handler()
    library, handler = atelier.g_qddochandler, atelier.g_handler

    def must_not_enable(**_):
        raise AssertionError("enabled again")

    monkeypatch.setattr(atelier, "_qd_doc_handler_enable", must_not_enable)
    monkeypatch.setattr(atelier, "__file__", "/nonexistent/atelier.py")
    assert atelier.enable_handler() is None
    assert atelier.g_qddochandler is library and atelier.g_handler is handler


@pytest.mark.parametrize(
    "handle, loads",
    [(True, False), (1, False), ("loaded", False), (object(), False),
     (False, True), (0, True), ("", True), ([], True)],
)
def test_truth_of_handle_decides_whether_to_load(loading, monkeypatch, handle, loads):
    monkeypatch.setattr(atelier, "g_qddochandler", handle)
    assert atelier.enable_handler() is None
    assert len(loading.loads) == int(loads)
    assert (atelier.g_qddochandler is loading.library) == loads


def test_failing_truth_test_propagates_and_loads_nothing(loading, monkeypatch):
    class Undecided:
        def __bool__(self):
            raise ZeroDivisionError

    monkeypatch.setattr(atelier, "g_qddochandler", Undecided())
    with pytest.raises(ZeroDivisionError):
        atelier.enable_handler()
    assert loading.loads == [] and atelier.g_handler is None


@pytest.mark.parametrize(
    "system, loader, file_name",
    [
        ("Windows", "CDLL", "qddochandler.dll"),
        ("windows", "LoadLibrary", "qddochandler.so"),
        ("WINDOWS", "LoadLibrary", "qddochandler.so"),
        ("Linux", "LoadLibrary", "qddochandler.so"),
        ("Darwin", "LoadLibrary", "qddochandler.so"),
    ],
)
def test_system_name_selects_loader_and_file(loading, monkeypatch, system, loader, file_name):
    monkeypatch.setattr(atelier, "platform", types.SimpleNamespace(system=lambda: system))
    atelier.enable_handler()
    assert loading.loads == [(loader, (f"/opt/lib/{file_name}",), {})]


@pytest.mark.parametrize(
    "file, directory",
    [
        ("/opt/lib/atelier.py", "/opt/lib"),
        ("/opt/lib/not-a-file-at-all", "/opt/lib"),
        ("/opt/a/../lib/./atelier.py", "/opt/lib"),
        ("/opt/lib/", "/opt"),
        (pathlib.PurePosixPath("/opt/lib/atelier.py"), "/opt/lib"),
        ("relative/atelier.py", "{cwd}/relative"),
    ],
)
def test_library_is_sought_in_parent_of_file(loading, monkeypatch, tmp_path, file, directory):
    monkeypatch.chdir(tmp_path)
    monkeypatch.setattr(atelier, "__file__", file)
    atelier.enable_handler()
    path = directory.format(cwd=os.getcwd()) + "/qddochandler.so"
    assert loading.loads == [("LoadLibrary", (path,), {})]


def test_missing_library_raises_and_next_call_retries(
    not_loaded, monkeypatch, tmp_path, qddochandler_path
):
    monkeypatch.setattr(atelier, "__file__", str(tmp_path / "atelier.py"))
    for _ in range(2):
        with pytest.raises(OSError, match="qddochandler.so"):
            atelier.enable_handler()
        assert atelier.g_qddochandler is None and atelier.g_handler is None
    shutil.copy(qddochandler_path, tmp_path / "qddochandler.so")
    atelier.enable_handler()
    assert atelier.g_qddochandler._name == f"{tmp_path}/qddochandler.so"
    assert atelier.g_handler.value > 2**32


@pytest.mark.parametrize("name", ["g_qddochandler", "__file__", "platform"])
def test_missing_global_raises_name_error_until_a_builtin_serves(loading, monkeypatch, name):
    value = getattr(atelier, name)
    monkeypatch.delattr(atelier, name)
    with pytest.raises(NameError, match=f"^name '{name}' is not defined$"):
        atelier.enable_handler()
    assert loading.loads == [] and atelier.g_handler is None
    monkeypatch.setattr(builtins, name, value, raising=False)
    atelier.enable_handler()
    assert len(loading.loads) == 1


def test_enable_is_called_with_locale_none_after_handle_is_stored(loading, monkeypatch):
    calls, handler = [], object()

    def recording_enable(*args, **kwargs):
        calls.append((args, kwargs, atelier.g_qddochandler))
        return handler

    monkeypatch.setattr(atelier, "_qd_doc_handler_enable", recording_enable)
    atelier.enable_handler()
    assert calls == [((), {"locale": None}, loading.library)]
    assert atelier.g_handler is handler


class ContextGone(Exception):
    pass


def fail_native_status(patch, library):
    library.status, library.message = 3, b"bad"


def remove_enable_wrapper(patch, library):
    patch.delattr(atelier, "_qd_doc_handler_enable")


def bind_uncallable_enable_wrapper(patch, library):
    patch.setattr(atelier, "_qd_doc_handler_enable", 42)


def lose_context(patch, library):
    def get_ctx():
        raise ContextGone("no context")

    patch.setattr(atelier, "_get_ctx", get_ctx)


def bind_uncallable_native_function(patch, library):
    library.qd_doc_handler_enable_no_throw = None


@pytest.mark.parametrize(
    "break_enable, error, text",
    [
        (fail_native_status, Exception,
         "_qd_doc_handler_enable_no_throw() failed: e=3 errmess.value=b'bad'"),
        (remove_enable_wrapper, NameError, "name '_qd_doc_handler_enable' is not defined"),
        (bind_uncallable_enable_wrapper, TypeError, "'int' object is not callable"),
        (lose_context, ContextGone, "no context"),
        (bind_uncallable_native_function, TypeError, "'NoneType' object is not callable"),
    ],
)
def test_failed_enable_keeps_handle_and_is_not_retried(
    loading, monkeypatch, break_enable, error, text
):
    break_enable(monkeypatch, loading.library)
    with pytest.raises(error) as raised:
        atelier.enable_handler()
    assert type(raised.value) is error and str(raised.value) == text
    assert atelier.g_qddochandler is loading.library and atelier.g_handler is None
    native_calls = len(loading.library.enable_calls)
    assert atelier.enable_handler() is None
    assert len(loading.loads) == 1 and len(loading.library.enable_calls) == native_calls


def test_cleared_handle_makes_next_call_load_and_enable_again(loading, monkeypatch):
    atelier.enable_handler()
    first_library, first_handler = atelier.g_qddochandler, atelier.g_handler
    loading.library = FakeLibrary(address=2**41)
    monkeypatch.setattr(atelier, "g_qddochandler", None)
    atelier.enable_handler()
    assert len(loading.loads) == 2
    assert atelier.g_qddochandler is loading.library is not first_library
    assert atelier.g_handler is not first_handler and atelier.g_handler.value == 2**41


def test_handler_is_enabled_in_the_calling_threads_context(not_loaded):
    # The main thread's context exists first, so the worker's lies at another address.
    atelier._get_ctx()
    worker_token = []

    def load_and_enable():
        atelier.enable_handler()
        worker_token.append(atelier._qd_doc_handler_enable(None).value)

    worker = threading.Thread(target=load_and_enable)
    worker.start()
    worker.join()
    assert atelier.g_handler.value == worker_token[0]
    assert atelier._qd_doc_handler_enable(None).value != worker_token[0]


def test_call_from_another_thread_during_enable_returns_at_once(loading, monkeypatch):
    enable = atelier._qd_doc_handler_enable
    outcomes = []

    def enable_while_another_thread_calls(**kwargs):
        # Only the first enable starts the other call, should that call enable too.
        if not outcomes:
            outcomes.append("started")
            other = threading.Thread(target=lambda: outcomes.append(atelier.enable_handler()))
            other.start()
            other.join()
        return enable(**kwargs)

    monkeypatch.setattr(atelier, "_qd_doc_handler_enable", enable_while_another_thread_calls)
    atelier.enable_handler()
    assert outcomes == ["started", None]
    assert len(loading.loads) == 1 and len(loading.library.enable_calls) == 1
    assert atelier.g_handler.value == 2**40


RACERS = 16


class SlowSystem:
    """A platform whose system() takes a moment, so that first calls overlap in the load."""

    def __init__(self, during=lambda: None):
        self.during = during

    def system(self):
        threading.Event().wait(0.05)
        self.during()
        return "Linux"


def race(call, racers=RACERS):
    """Starts `racers` calls at once; returns what each gave or raised."""
    start = threading.Barrier(racers)
    outcomes = []

    def racer():
        start.wait()
        try:
            outcomes.append(call())
        except Exception as error:
            outcomes.append(error)

    threads = [threading.Thread(target=racer) for _ in range(racers)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join(timeout=60)
    assert not any(thread.is_alive() for thread in threads), "a racing call hangs"
    return outcomes


@pytest.fixture
def counted_enable(loading, monkeypatch):
    """Each call of step 6 recorded, returning a handler of its own."""
    enables = []

    def enable(**kwargs):
        enables.append(object())
        return enables[-1]

    monkeypatch.setattr(atelier, "_qd_doc_handler_enable", enable)
    return enables


def test_overlapping_first_calls_enable_once(loading, counted_enable, monkeypatch):
    monkeypatch.setattr(atelier, "platform", SlowSystem())
    assert race(atelier.enable_handler) == [None] * RACERS
    assert len(loading.loads) == 1 and len(counted_enable) == 1
    assert atelier.g_handler is counted_enable[0]


def test_overlapping_first_calls_each_see_a_failed_load(not_loaded, monkeypatch, tmp_path):
    # Nobody returns as if loaded: every call makes its own attempt and gets its error.
    monkeypatch.setattr(atelier, "__file__", str(tmp_path / "atelier.py"))
    monkeypatch.setattr(atelier, "platform", SlowSystem())
    outcomes = race(atelier.enable_handler)
    assert all(isinstance(outcome, OSError) for outcome in outcomes), outcomes
    assert atelier.g_qddochandler is None and atelier.g_handler is None


def test_call_made_by_the_load_itself_returns_at_once(loading, counted_enable, monkeypatch):
    inner = []
    monkeypatch.setattr(atelier, "platform",
                        SlowSystem(during=lambda: inner.append(atelier.enable_handler())))
    assert race(atelier.enable_handler, racers=1) == [None]
    assert inner == [None]
    assert len(loading.loads) == 1 and len(counted_enable) == 1
