"""Direct ctypes tests of qddochandler.so, without the atelier module."""

import contextlib
import ctypes
import errno
import mmap
import os
import pathlib
import json
import subprocess
import sys
import threading
import typing

import pytest

OK = 0
NULL_CONTEXT = 1
NULL_OUT_PARAM = 2
BAD_LOCALE = 3
UNKNOWN_HANDLER = 4
UNKNOWN_SETTING = 5
VALUE_OUT_OF_RANGE = 6
TOO_MANY_HANDLERS = 7

HANDLER_LIMIT = 4096
LOW_32_BITS = 0xFFFFFFFF

# setting number -> (label, lowest allowed, highest allowed)
SETTINGS = {
    1: ("strict parsing", 0, 1),
    2: ("max nesting depth", 1, 1024),
    3: ("page cache pages", 0, 65536),
    4: ("warning level", 0, 3),
}


def load_library(path):
    """qddochandler.so with the argument types the tests call it with."""
    lib = ctypes.CDLL(str(path))
    lib.qd_doc_handler_enable_no_throw.argtypes = [
        ctypes.c_void_p,
        ctypes.c_char_p,
        ctypes.POINTER(ctypes.c_void_p),
        ctypes.POINTER(ctypes.c_void_p),
    ]
    lib.qd_doc_handler_enable_no_throw.restype = ctypes.c_int
    lib.qd_doc_handler_configure_no_throw.argtypes = [
        ctypes.c_void_p,
        ctypes.c_void_p,
        ctypes.c_int,
        ctypes.c_int,
        ctypes.POINTER(ctypes.c_void_p),
    ]
    lib.qd_doc_handler_configure_no_throw.restype = ctypes.c_int
    return lib


@pytest.fixture
def lib(qddochandler_path):
    return load_library(qddochandler_path)


def new_context():
    """A live buffer whose address stands in for a document context."""
    return ctypes.create_string_buffer(16)


@pytest.fixture
def context():
    return new_context()


@pytest.fixture
def handler(lib, context):
    status, token, _ = enable(lib, context)
    assert status == OK
    return token


def enable(lib, context, locale=b"en"):
    """Returns (status, handler cell, message cell) after one enable call."""
    handler_cell = ctypes.c_void_p()
    message_cell = ctypes.c_void_p()
    address = None if context is None else ctypes.addressof(context)
    status = lib.qd_doc_handler_enable_no_throw(
        address, locale, ctypes.byref(handler_cell), ctypes.byref(message_cell)
    )
    return status, handler_cell.value, message_cell.value


def configure(lib, context, handler, name, value):
    """Returns (status, message cell) after one configure call."""
    message_cell = ctypes.c_void_p()
    address = None if context is None else ctypes.addressof(context)
    status = lib.qd_doc_handler_configure_no_throw(
        address, handler, name, value, ctypes.byref(message_cell)
    )
    return status, message_cell.value


def read_message(address):
    assert address is not None, "a failure must come with a message"
    text = ctypes.string_at(address).decode("ascii")
    assert text.isprintable()
    return text


@pytest.mark.parametrize(
    "locale", [None, b"en", b"deu", b"de-CH", b"de_CH", b"es-419", b"EN-gb", b"zh_TW"]
)
def test_enable_accepts_well_formed_locales(lib, context, locale):
    status, token, message = enable(lib, context, locale)
    assert status == OK
    assert token is not None and token > 2**32
    assert message is None


@pytest.mark.parametrize(
    "locale",
    [
        b"",
        b"e",
        b"engl",
        b"en-",
        b"-CH",
        b"en-C",
        b"en-CHE",
        b"en-41",
        b"en-4190",
        b"en-1A",
        b"en--CH",
        b"en CH",
        b"de-CH-x",
        b"e1",
        "\u00e9n".encode(),
        b"a" * 40,
    ],
)
def test_enable_rejects_malformed_locales(lib, context, locale):
    status, token, message = enable(lib, context, locale)
    assert status == BAD_LOCALE
    assert token is None
    assert "malformed locale" in read_message(message)


PAGE = mmap.PAGESIZE


@contextlib.contextmanager
def readable_pages_before_a_hole():
    """Two readable pages, then one that faults on any read; yields where that one starts."""
    libc = ctypes.CDLL(None, use_errno=True)
    libc.mmap.restype = ctypes.c_void_p
    libc.mmap.argtypes = [ctypes.c_void_p, ctypes.c_size_t, ctypes.c_int, ctypes.c_int,
                          ctypes.c_int, ctypes.c_long]
    libc.mprotect.argtypes = [ctypes.c_void_p, ctypes.c_size_t, ctypes.c_int]
    libc.munmap.argtypes = [ctypes.c_void_p, ctypes.c_size_t]
    prot_none, prot_read_write, map_private_anonymous = 0, 3, 0x22
    base = libc.mmap(None, 3 * PAGE, prot_read_write, map_private_anonymous, -1, 0)
    assert base not in (None, ctypes.c_void_p(-1).value)
    try:
        assert libc.mprotect(base + 2 * PAGE, PAGE, prot_none) == 0
        yield base + 2 * PAGE
    finally:
        libc.munmap(base, 3 * PAGE)


@pytest.fixture
def hole():
    with readable_pages_before_a_hole() as address:
        yield address


class Placed(typing.NamedTuple):
    """Locale bytes copied to start `offset` bytes from the hole."""
    offset: int
    text: bytes


HOLE = "hole"  # the hole's own address


def locale_argument(locale, hole):
    """What enable is passed for a locale of the tables below: bytes as they are, an int
    or HOLE as a bare address, Placed bytes copied beside the hole."""
    if isinstance(locale, Placed):
        ctypes.memmove(hole + locale.offset, locale.text, len(locale.text))
        return ctypes.c_char_p(hole + locale.offset)
    if locale == HOLE:
        return ctypes.c_char_p(hole)
    if isinstance(locale, int):
        return ctypes.c_char_p(locale)
    return locale


# (locale, accepted)
EDGE_LOCALES = [
    (Placed(-3, b"de\0"), True),  # ends right at the hole: still read whole
    (Placed(-2, b"de"), False),  # would run into the hole before its terminator
    (Placed(-PAGE - 3, b"de-CH\0"), True),  # crosses from one readable page into the next
]
UNREADABLE_LOCALES = [HOLE, 1, 0x10, 12345, 2**64 - 1]


@pytest.mark.parametrize("locale, accepted", EDGE_LOCALES, ids=repr)
def test_locale_at_the_edge_of_readable_memory(lib, context, hole, locale, accepted):
    status, token, message = enable(lib, context, locale_argument(locale, hole))
    assert (status == OK) is accepted
    if not accepted:
        assert status == BAD_LOCALE and token is None
        assert "malformed locale" in read_message(message)


@pytest.mark.parametrize("locale", UNREADABLE_LOCALES)
def test_unreadable_locale_is_refused_not_faulted(lib, context, hole, locale):
    status, token, message = enable(lib, context, locale_argument(locale, hole))
    assert status == BAD_LOCALE and token is None
    assert "malformed locale" in read_message(message)


def test_enable_rejects_null_context(lib):
    status, token, message = enable(lib, None)
    assert (status, token) == (NULL_CONTEXT, None)
    assert read_message(message) == "null context"


def test_enable_rejects_null_handler_out(lib, context):
    message_cell = ctypes.c_void_p()
    status = lib.qd_doc_handler_enable_no_throw(
        ctypes.addressof(context), b"en", None, ctypes.byref(message_cell)
    )
    assert status == NULL_OUT_PARAM
    assert read_message(message_cell.value) == "null handler out-parameter"


def test_failures_without_message_out_still_report_status(lib, context, handler):
    handler_cell = ctypes.c_void_p()
    enable_fn = lib.qd_doc_handler_enable_no_throw
    configure_fn = lib.qd_doc_handler_configure_no_throw
    assert enable_fn(None, b"en", ctypes.byref(handler_cell), None) == NULL_CONTEXT
    address = ctypes.addressof(context)
    assert enable_fn(address, b"x", ctypes.byref(handler_cell), None) == BAD_LOCALE
    assert configure_fn(address, handler, 99, 0, None) == UNKNOWN_SETTING
    assert handler_cell.value is None


def test_same_context_keeps_its_token_across_locales(lib, context):
    tokens = {enable(lib, context, locale)[1] for locale in (b"en", b"de-CH", None)}
    assert len(tokens) == 1

    other = new_context()
    status, other_token, _ = enable(lib, other)
    assert status == OK
    assert other_token not in tokens


@pytest.mark.parametrize(
    "name, value",
    [(name, bound) for name, (_, low, high) in SETTINGS.items() for bound in (low, high)],
)
def test_configure_accepts_values_at_bounds(lib, context, handler, name, value):
    assert configure(lib, context, handler, name, value) == (OK, None)


@pytest.mark.parametrize(
    "name, value",
    [
        (name, past)
        for name, (_, low, high) in SETTINGS.items()
        for past in (low - 1, high + 1)
    ],
)
def test_configure_rejects_values_past_bounds(lib, context, handler, name, value):
    label, low, high = SETTINGS[name]
    status, message = configure(lib, context, handler, name, value)
    assert status == VALUE_OUT_OF_RANGE
    assert read_message(message) == (
        f"value {value} out of range {low}..{high} for setting {name} ({label})"
    )


@pytest.mark.parametrize("name", [0, 5, -1, 99, 2**31 - 1])
def test_configure_rejects_unknown_setting(lib, context, handler, name):
    status, message = configure(lib, context, handler, name, 0)
    assert status == UNKNOWN_SETTING
    assert read_message(message) == f"unknown setting {name}"


TAG_ONLY = ~LOW_32_BITS


@pytest.mark.parametrize(
    "forge",
    [
        lambda token: None,
        lambda token: 0x1234,
        lambda token: id(object()),
        lambda token: token & LOW_32_BITS,
        lambda token: token + 8,
        lambda token: token ^ (1 << 40),
        lambda token: token & TAG_ONLY,
        lambda token: (token & TAG_ONLY) + 16 * HANDLER_LIMIT,
        lambda token: (token & TAG_ONLY) + 16 * (HANDLER_LIMIT + 1),
    ],
    ids=[
        "null",
        "small",
        "real-pointer",
        "truncated",
        "misaligned",
        "wrong-tag",
        "slot-zero",
        "last-slot-unissued",
        "slot-past-limit",
    ],
)
def test_configure_rejects_handlers_not_issued(lib, context, handler, forge):
    forged = forge(handler)
    status, message = configure(lib, context, forged, 1, 0)
    assert status == UNKNOWN_HANDLER
    assert read_message(message) == f"handler {forged or 0:#x} was not issued by this library"


@pytest.mark.parametrize(
    "use_context, use_real_handler, name, value, expected",
    [
        (False, False, 99, 99, NULL_CONTEXT),
        (True, False, 99, 99, UNKNOWN_HANDLER),
        (True, True, 99, 99, UNKNOWN_SETTING),
        (True, True, 1, 99, VALUE_OUT_OF_RANGE),
    ],
)
def test_configure_checks_in_order(
    lib, context, handler, use_context, use_real_handler, name, value, expected
):
    status, message = configure(
        lib,
        context if use_context else None,
        handler if use_real_handler else 0x1234,
        name,
        value,
    )
    assert status == expected
    read_message(message)


def test_configure_through_another_context(lib, handler):
    worker_context = new_context()
    assert configure(lib, worker_context, handler, 4, 3) == (OK, None)


def test_concurrent_enable_and_configure(lib, handler):
    thread_count = 32
    barrier = threading.Barrier(thread_count)
    results = [None] * thread_count

    def work(index):
        own_context = new_context()
        barrier.wait()
        status, token, _ = enable(lib, own_context, b"de-CH")
        statuses = [status]
        for round_number in range(50):
            for name, (_, low, high) in SETTINGS.items():
                value = low + (index + round_number) % (high - low + 1)
                statuses.append(configure(lib, own_context, token, name, value)[0])
                statuses.append(configure(lib, own_context, handler, name, value)[0])
        results[index] = (token, statuses)

    threads = [threading.Thread(target=work, args=(i,)) for i in range(thread_count)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()

    tokens = {token for token, _ in results}
    assert len(tokens) == thread_count and handler not in tokens
    assert all(status == OK for _, statuses in results for status in statuses)


def test_message_survives_other_threads_until_next_call(lib, context, handler):
    status, message = configure(lib, context, handler, 99, 0)
    assert status == UNKNOWN_SETTING

    other_statuses = []

    def fail_repeatedly(name):
        for _ in range(200):
            other_statuses.append(configure(lib, context, handler, name, 0)[0])
            other_statuses.append(configure(lib, context, handler, 1, name)[0])

    threads = [threading.Thread(target=fail_repeatedly, args=(1000 + i,)) for i in range(8)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()

    assert sorted(set(other_statuses)) == [UNKNOWN_SETTING, VALUE_OUT_OF_RANGE]
    assert read_message(message) == "unknown setting 99"


# Runs in a fresh process: filling the registry is permanent for a process.
FILL_REGISTRY_SCRIPT = """
import ctypes, json, sys
lib = ctypes.CDLL(sys.argv[1])
enable = lib.qd_doc_handler_enable_no_throw
enable.argtypes = [ctypes.c_void_p, ctypes.c_char_p,
                   ctypes.POINTER(ctypes.c_void_p), ctypes.POINTER(ctypes.c_void_p)]

def call(context):
    handler, message = ctypes.c_void_p(), ctypes.c_void_p()
    status = enable(context, None, ctypes.byref(handler), ctypes.byref(message))
    text = ctypes.string_at(message.value).decode() if message.value else None
    return [status, handler.value, text]

contexts = [0x10000 + 16 * i for i in range(int(sys.argv[2]))]
filled = [call(context)[0] for context in contexts]
print(json.dumps({"filled": filled, "first": call(contexts[0]), "again": call(contexts[0]),
                  "overflow": call(0x10000 + 16 * len(contexts))}))
"""


def test_registry_refuses_new_contexts_past_limit(qddochandler_path):
    completed = subprocess.run(
        [sys.executable, "-c", FILL_REGISTRY_SCRIPT, str(qddochandler_path), str(HANDLER_LIMIT)],
        capture_output=True,
        text=True,
        check=True,
        timeout=120,
    )
    result = json.loads(completed.stdout)
    assert result["filled"] == [OK] * HANDLER_LIMIT
    assert result["again"] == result["first"] and result["first"][0] == OK
    assert result["overflow"] == [
        TOO_MANY_HANDLERS,
        None,
        f"too many handlers (limit {HANDLER_LIMIT})",
    ]


# Every kind of locale above, where the kernel copy is forbidden: (locale, status)
FORBIDDEN_COPY_CASES = [
    (b"de-CH", OK),
    (b"en", OK),
    (b"e" * 15, BAD_LOCALE),
    (b"e" * 16, BAD_LOCALE),
    (b"e1", BAD_LOCALE),
    *[(locale, OK if accepted else BAD_LOCALE) for locale, accepted in EDGE_LOCALES],
    *[(locale, BAD_LOCALE) for locale in UNREADABLE_LOCALES],
]
NO_FDS_LEFT = "de-CH with no file descriptor left"

# Runs in a fresh process with the kernel copy forbidden, as some sandboxes do. Prints
# each result as it comes, so a crash shows how far it got.
FORBIDDEN_COPY_SCRIPT = """
import json, resource, sys
sys.path.insert(0, sys.argv[2])
import test_native_library as t
lib = t.load_library(sys.argv[1])
context = t.new_context()

def report(label, locale):
    print(json.dumps([label, t.enable(lib, context, locale)[0]]), flush=True)

with t.readable_pages_before_a_hole() as hole:
    for locale, _ in t.FORBIDDEN_COPY_CASES:
        report(repr(locale), t.locale_argument(locale, hole))
limits = resource.getrlimit(resource.RLIMIT_NOFILE)
resource.setrlimit(resource.RLIMIT_NOFILE, (0, limits[1]))
report(t.NO_FDS_LEFT, b"de-CH")
resource.setrlimit(resource.RLIMIT_NOFILE, limits)
"""


@pytest.fixture(scope="module")
def forbidding_preload(tmp_path_factory):
    source = pathlib.Path(__file__).parent / "forbidden_copy" / "forbid_process_vm_readv.c"
    target = tmp_path_factory.mktemp("forbid") / "forbid_process_vm_readv.so"
    subprocess.run(["cc", "-shared", "-fPIC", "-o", str(target), str(source)], check=True)
    return target


@pytest.mark.parametrize("refusal", [errno.EPERM, errno.ENOSYS], ids=["EPERM", "ENOSYS"])
def test_locales_still_checked_where_the_kernel_copy_is_forbidden(qddochandler_path,
                                                                  forbidding_preload, refusal):
    # Runtimes already preloaded (a sanitizer's) must stay first.
    preload = " ".join(filter(None, [os.environ.get("LD_PRELOAD"), str(forbidding_preload)]))
    completed = subprocess.run(
        [sys.executable, "-c", FORBIDDEN_COPY_SCRIPT, str(qddochandler_path),
         str(pathlib.Path(__file__).parent)],
        env=dict(os.environ, LD_PRELOAD=preload, FORBIDDEN_COPY_ERRNO=str(refusal)),
        capture_output=True, text=True, timeout=60,
    )
    results = [json.loads(line) for line in completed.stdout.splitlines()]
    assert completed.returncode == 0, (
        f"exit {completed.returncode} after {results[-1:]}: {completed.stderr}")
    expected = {repr(locale): status for locale, status in FORBIDDEN_COPY_CASES}
    # Without descriptors no fault-free read is left, so even a valid locale is refused.
    expected[NO_FDS_LEFT] = BAD_LOCALE
    assert dict(results) == expected


# The parent enables with a malformed locale, then a forked child rewrites that very buffer
# to a valid one: the child must read its own memory, not its parent's.
FORKED_CHILD_SCRIPT = """
import ctypes, json, os, sys
sys.path.insert(0, sys.argv[2])
import test_native_library as t
lib = t.load_library(sys.argv[1])
context = t.new_context()
locale = ctypes.create_string_buffer(b"zz-ZZZ", 16)
in_parent = t.enable(lib, context, ctypes.cast(locale, ctypes.c_char_p))[0]
reading, writing = os.pipe()
child = os.fork()
if child == 0:
    locale.value = b"de-CH"
    os.write(writing, json.dumps(t.enable(lib, context, ctypes.cast(locale, ctypes.c_char_p))[0]).encode())
    os._exit(0)
os.waitpid(child, 0)
print(json.dumps([in_parent, json.loads(os.read(reading, 64))]))
"""


def test_forked_child_reads_its_own_locale(qddochandler_path):
    completed = subprocess.run(
        [sys.executable, "-c", FORKED_CHILD_SCRIPT, str(qddochandler_path),
         str(pathlib.Path(__file__).parent)],
        capture_output=True, text=True, check=True, timeout=60,
    )
    assert json.loads(completed.stdout) == [BAD_LOCALE, OK]
