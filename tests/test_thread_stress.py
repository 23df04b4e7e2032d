"""Many threads calling every module function at once, in a fresh interpreter.

The stress runs once per module in its own process, so a crash or a hang fails
the tests instead of taking pytest down; each test reads one aspect of its record.
"""

import json

import pytest

from conftest import run_python

THREADS = 32
ROUNDS = 200
CALLS_PER_ROUND = 8

STRESS = """
import ctypes, faulthandler, json, threading
import atelier, vellum

faulthandler.dump_traceback_later(90, exit=True)  # a hang ends with every thread's stack
BAD_LOCALE = b"malformed locale; expected a language such as 'en' or 'de-CH'"
problems = []
handlers = [None] * THREADS
calls = [0] * THREADS
start = threading.Barrier(THREADS, timeout=60)
# Threads stay alive until all are done, so no context address is reused.
finish = threading.Barrier(THREADS, timeout=60)


def refusal_text(call, *args):
    try:
        call(*args)
    except Exception as error:
        if type(error) is not Exception:
            return f"{type(error).__name__}: {error}"
        return error.args[0]
    return "no refusal"


def expect(kind, seen, wanted):
    if seen != wanted:
        problems.append([kind, repr(seen), repr(wanted)])


def one_round(index, round_number, own_context):
    expect("context", atelier._get_ctx().value, own_context)
    expect("enable_handler", atelier.enable_handler(), None)
    handler = atelier._qd_doc_handler_enable(b"de-CH" if round_number % 2 else None)
    if handlers[index] is None:
        handlers[index] = handler.value
    expect("handler", handler.value, handlers[index])
    expect("configure", atelier._qd_doc_handler_configure(handler, 4, index % 4), None)
    # Each thread's refusals carry its own numbers, so a message from another thread shows.
    configure = atelier._qd_doc_handler_configure
    failed = "qd_doc_handler_configure() failed: e="
    setting = 1000 + index
    expect("refusal", refusal_text(configure, handler, setting, 0),
           f"{failed}5 b'unknown setting {setting}'")
    depth = 2000 + index * ROUNDS + round_number
    expect("refusal", refusal_text(configure, handler, 2, depth),
           f"{failed}6 b'value {depth} out of range 1..1024 for setting 2 (max nesting depth)'")
    forged = handler.value + 8 if round_number % 2 else handler.value ^ (1 << 40)
    expect("refusal", refusal_text(configure, ctypes.c_void_p(forged), 1, 0),
           f"{failed}4 b'handler {forged:#x} was not issued by this library'")
    expect("refusal", refusal_text(atelier._qd_doc_handler_enable, b"9" * (1 + index % 20)),
           f"_qd_doc_handler_enable_no_throw() failed: e=3 errmess.value={BAD_LOCALE!r}")
    calls[index] += 8


def work(index):
    try:
        own_context = vellum.kestrel.internal_context_get().this
        start.wait()
        for round_number in range(ROUNDS):
            one_round(index, round_number, own_context)
        finish.wait()
    except BaseException as error:
        problems.append(["thread", index, f"{type(error).__name__}: {error}"])


threads = [threading.Thread(target=work, args=(i,), daemon=True) for i in range(THREADS)]
for thread in threads:
    thread.start()
for thread in threads:
    thread.join(timeout=60)
hung = [i for i, thread in enumerate(threads) if thread.is_alive()]
print(json.dumps({
    "problems": problems[:50], "hung": hung, "handlers": handlers, "calls": sum(calls),
    "library": type(atelier.g_qddochandler).__name__,
    "g_handler": getattr(atelier.g_handler, "value", None),
}))
"""


@pytest.fixture(scope="module")
def record():
    done = run_python(f"THREADS = {THREADS}\nROUNDS = {ROUNDS}\n" + STRESS,
                      options=("-X", "faulthandler"))
    assert done.returncode == 0, done.stderr
    return json.loads(done.stdout.splitlines()[-1])


def problems_of(record, kind):
    return [problem for problem in record["problems"] if problem[0] == kind]


def test_every_thread_finishes_every_call(record):
    assert record["hung"] == []
    assert problems_of(record, "thread") == []
    assert record["calls"] == THREADS * ROUNDS * CALLS_PER_ROUND


def test_every_thread_sees_its_own_context(record):
    assert problems_of(record, "context") == []


def test_every_thread_keeps_a_handler_of_its_own(record):
    assert problems_of(record, "handler") == []
    handlers = record["handlers"]
    assert None not in handlers and len(set(handlers)) == THREADS


def test_every_refusal_has_its_own_message(record):
    assert problems_of(record, "refusal") == []


def test_racing_loads_leave_one_usable_handler(record):
    assert problems_of(record, "enable_handler") == []
    assert problems_of(record, "configure") == []
    assert record["library"] == "CDLL"
    assert record["g_handler"] in record["handlers"]


# First calls race again and again over a library that cannot be loaded, so every round
# ends with each caller's own failed attempt. A stuck round freezes the process.
FAILING_LOADS = """
import faulthandler, threading, time
import atelier

faulthandler.dump_traceback_later(60, exit=True)


class SlowSystem:
    def system(self):
        time.sleep(0.001)
        return "Linux"


atelier.platform = SlowSystem()
atelier.__file__ = "/nonexistent/atelier.py"
failures = 0
for _ in range(ROUNDS):
    start = threading.Barrier(16)

    def racer():
        global failures
        start.wait()
        try:
            atelier.enable_handler()
        except OSError:
            failures += 1

    threads = [threading.Thread(target=racer) for _ in range(16)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
print(failures)
"""


def test_racing_failed_loads_never_hang():
    done = run_python(f"ROUNDS = {ROUNDS}\n" + FAILING_LOADS)
    assert done.returncode == 0, done.stderr
    assert int(done.stdout) == ROUNDS * 16
