"""Leak check of every atelier function path, in the manner of CPython's refleak runs.

Each path warms up, then runs measured rounds of many calls. A counter that
grows in every measured round is a leak. On a debug interpreter the counters are
sys.gettotalrefcount() and sys.getallocatedblocks(); on an ordinary one, the
allocated blocks and the reference counts of the objects passed in.
Exits 1 when any path leaks.
"""

import array
import contextlib
import ctypes
import gc
import importlib
import pathlib
import sys

STANDIN = str(pathlib.Path(__file__).resolve().parent.parent / "standin")
WARMUP_ROUNDS = 3
MEASURED_ROUNDS = 5
CALLS_PER_ROUND = 200
MISSING = object()

DEBUG_FORM = hasattr(sys, "gettotalrefcount")
COUNTERS = ["blocks", "refs", "argument refs"] if DEBUG_FORM else ["blocks", "argument refs"]


def read_counters(readings, index, tracked):
    """Stores each counter in its preallocated array, so reading allocates nothing that stays."""
    gc.collect()
    sys._clear_type_cache()
    readings[COUNTERS.index("blocks")][index] = sys.getallocatedblocks()
    if DEBUG_FORM:
        readings[COUNTERS.index("refs")][index] = sys.gettotalrefcount()
    readings[COUNTERS.index("argument refs")][index] = sum(sys.getrefcount(item) for item in tracked)


def measure(call, tracked):
    """Deltas of each counter over the measured rounds, from the end of the warm-up."""
    rounds = WARMUP_ROUNDS + MEASURED_ROUNDS
    readings = [array.array("q", [0] * rounds) for _ in COUNTERS]
    for round_number in range(rounds):
        for _ in range(CALLS_PER_ROUND):
            call()
        read_counters(readings, round_number, tracked)
    return {name: [b - a for a, b in zip(values[WARMUP_ROUNDS - 1:], values[WARMUP_ROUNDS:])]
            for name, values in zip(COUNTERS, readings)}


def expect(error_type, text, call, *args, **kwargs):
    """Calls and requires error_type with text in its message, so each path is the one named."""
    try:
        call(*args, **kwargs)
    except error_type as error:
        if text not in str(error):
            raise AssertionError(f"{error_type.__name__} without {text!r}: {error}") from None
    else:
        raise AssertionError(f"{call} did not raise {error_type.__name__}")


def assign(namespace, values):
    """Binds each name to its value, deleting the names whose value is MISSING."""
    for name, value in values.items():
        if value is MISSING:
            namespace.pop(name, None)
        else:
            namespace[name] = value


@contextlib.contextmanager
def rebound(namespace, **values):
    """Binds (or with MISSING, deletes) names in a namespace dict, restoring them after."""
    saved = {name: namespace.get(name, MISSING) for name in values}
    try:
        assign(namespace, values)
        yield
    finally:
        assign(namespace, saved)


def failed_import_paths():
    """Imports that fail; they must run before any import succeeds (single-phase init)."""

    def import_fails(error_type, text):
        def call():
            expect(error_type, text, importlib.import_module, "atelier")
            assert "atelier" not in sys.modules

        return call

    without_vellum = [entry for entry in sys.path if entry != STANDIN]
    yield ("import without vellum", rebound(vars(sys), path=without_vellum),
           import_fails(ModuleNotFoundError, "No module named 'vellum'"), ())
    state = contextlib.ExitStack()
    state.enter_context(rebound(vars(sys), path=[STANDIN, *sys.path]))
    state.enter_context(rebound(sys.modules, platform=None))
    yield ("import with platform failing", state, import_fails(ImportError, "platform"), ())


def call_paths(atelier):
    ns = vars(atelier)
    no_state = contextlib.nullcontext
    atelier.enable_handler()
    handler = atelier._qd_doc_handler_enable(None)
    locale = b"de-CH"
    bad_locale = b"x"
    forged = ctypes.c_void_p(handler.value + 8)
    big_value = 70000
    enable = atelier._qd_doc_handler_enable
    configure = atelier._qd_doc_handler_configure

    def reload():
        atelier.g_qddochandler = None
        atelier.enable_handler()

    yield "_get_ctx", no_state(), atelier._get_ctx, ()
    yield "enable None", no_state(), lambda: enable(None), ()
    yield "enable locale", no_state(), lambda: enable(locale=locale), (locale,)
    yield "configure", no_state(), lambda: configure(handler, 2, 512), (handler,)
    yield ("configure by keyword", no_state(),
           lambda: configure(value=3, name=4, handler=handler), (handler,))
    yield "enable_handler loaded", no_state(), atelier.enable_handler, ()
    yield "enable_handler loading", no_state(), reload, ()
    yield ("enable_handler refused", rebound(ns, _get_ctx=ctypes.c_void_p),
           lambda: expect(Exception, "e=1 errmess.value=b'null context'", reload), ())

    failures = [
        ("enable bad locale", enable, (bad_locale,), "e=3 errmess.value=b\"malformed locale"),
        ("configure unknown handler", configure, (forged, 1, 0), "e=4 b'handler 0x"),
        ("configure unknown setting", configure, (handler, 99, 0), "e=5 b'unknown setting 99'"),
        ("configure out of range", configure, (handler, 3, big_value), "e=6 b'value 70000"),
    ]
    for name, function, args, text in failures:
        yield (f"{name} (native refusal)", no_state(),
               lambda f=function, a=args, t=text: expect(Exception, t, f, *a),
               (bad_locale, forged, handler, big_value))

    not_loaded = "'NoneType' object has no attribute"
    yield ("enable before load", rebound(ns, g_qddochandler=None),
           lambda: expect(AttributeError, not_loaded, enable, locale), (locale,))
    yield ("configure before load", rebound(ns, g_qddochandler=None),
           lambda: expect(AttributeError, not_loaded, configure, handler, 1, 0), (handler,))

    unbound = [
        ("g_qddochandler", "configure", lambda: configure(handler, 1, 0)),
        ("g_qddochandler", "enable_handler", atelier.enable_handler),
        ("_get_ctx", "enable", lambda: enable(None)),
        ("vellum", "_get_ctx", atelier._get_ctx),
    ]
    for global_name, caller, call in unbound:
        yield (f"NameError {global_name} in {caller}", rebound(ns, **{global_name: MISSING}),
               lambda n=global_name, c=call: expect(NameError, f"name '{n}' is not defined", c),
               (handler,))
    # Each call starts unloaded: a failure after the load would leave the library set.
    for global_name in ("__file__", "platform", "_qd_doc_handler_enable"):
        yield (f"NameError {global_name} in enable_handler",
               rebound(ns, g_qddochandler=None, **{global_name: MISSING}),
               lambda n=global_name: expect(NameError, f"name '{n}' is not defined", reload), ())

    wrong_calls = [
        ("configure no arguments", configure, (), {}, "missing required argument 'handler'"),
        ("configure extra argument", configure, (handler, 1, 0, 0), {}, "takes 3 positional"),
        ("configure unknown keyword", configure, (handler, 1, 0), {"level": 1},
         "unexpected keyword argument 'level'"),
        ("configure repeated argument", configure, (handler, 1), {"handler": handler},
         "multiple values for argument 'handler'"),
        ("enable no arguments", enable, (), {}, "missing required argument 'locale'"),
        ("enable_handler with an argument", atelier.enable_handler, (1,), {}, "takes no arguments"),
    ]
    for name, function, args, kwargs, text in wrong_calls:
        yield (f"TypeError {name}", no_state(),
               lambda f=function, a=args, k=kwargs, t=text: expect(TypeError, t, f, *a, **k),
               (handler,))

    yield ("ArgumentError configure float name", no_state(),
           lambda: expect(ctypes.ArgumentError, "argument 3", configure, handler, 1.5, 0),
           (handler,))
    yield ("ArgumentError enable object locale", no_state(),
           lambda: expect(ctypes.ArgumentError, "argument 2", enable, object()), ())


def run(paths):
    leaks = []
    for name, state, call, tracked in paths:
        with state:
            deltas = measure(call, tracked)
        leaked = [counter for counter, values in deltas.items() if all(d > 0 for d in values)]
        shown = "  ".join(f"{counter} {values}" for counter, values in deltas.items())
        print(f"{'LEAK' if leaked else 'ok  '} {name}: {shown}", flush=True)
        if leaked:
            leaks.append(name)
    return leaks


def main():
    if DEBUG_FORM:
        print("form: debug interpreter (sys.gettotalrefcount, sys.getallocatedblocks,"
              " refcounts of the arguments)")
    else:
        print("form: ordinary interpreter (sys.getallocatedblocks, refcounts of the arguments)")
    print(f"{WARMUP_ROUNDS} warm-up and {MEASURED_ROUNDS} measured rounds of"
          f" {CALLS_PER_ROUND} calls per path; deltas per measured round")
    leaks = run(failed_import_paths())
    sys.path.insert(0, STANDIN)
    atelier = importlib.import_module("atelier")
    leaks += run(call_paths(atelier))
    if leaks:
        print(f"FAIL: leaking paths: {', '.join(leaks)}")
        return 1
    print("refleaks: no path leaks")
    return 0


if __name__ == "__main__":
    sys.exit(main())
