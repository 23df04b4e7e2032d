"""The wrappers _qd_doc_handler_enable and _qd_doc_handler_configure."""

import builtins
import ctypes
import json
import threading

import pytest

import atelier
from conftest import run_python
from fake_library import CARG_TYPE, FakeLibrary

BUILTIN_EXCEPTION = Exception
ENABLE_FAILED = "_qd_doc_handler_enable_no_throw() failed: e="
CONFIGURE_FAILED = "qd_doc_handler_configure() failed: e="
BAD_LOCALE_FAILURE = (
    ENABLE_FAILED
    + "3 errmess.value=b\"malformed locale; expected a language such as 'en' or 'de-CH'\""
)


def call_enable():
    return atelier._qd_doc_handler_enable(None)


def call_configure():
    return atelier._qd_doc_handler_configure(None, 1, 0)


WRAPPER_CALLS = pytest.mark.parametrize(
    "call", [call_enable, call_configure], ids=["enable", "configure"]
)


@pytest.fixture
def fake(monkeypatch):
    library = FakeLibrary()
    monkeypatch.setattr(atelier, "g_qddochandler", library)
    return library


@pytest.fixture
def library(monkeypatch, qddochandler_path):
    """The real library as the handle, with no argument or result types declared."""
    handle = ctypes.CDLL(str(qddochandler_path))
    monkeypatch.setattr(atelier, "g_qddochandler", handle)
    return handle


@pytest.fixture
def handler(library):
    return atelier._qd_doc_handler_enable(None)


def raised_by(call):
    with pytest.raises(BaseException) as raised:
        call()
    return raised.value


@pytest.mark.parametrize(
    "call, status, message, text",
    [
        (call_enable, 1, None, ENABLE_FAILED + "1 errmess.value=None"),
        (call_enable, -7, b"abc", ENABLE_FAILED + "-7 errmess.value=b'abc'"),
        (call_enable, True, b"it's \xe9", ENABLE_FAILED + 'True errmess.value=b"it\'s \\xe9"'),
        (call_configure, 1, b"abc", CONFIGURE_FAILED + "1 b'abc'"),
        (call_configure, -1, None, CONFIGURE_FAILED + "-1 None"),
        (call_configure, True, b"it's \xe9", CONFIGURE_FAILED + 'True b"it\'s \\xe9"'),
    ],
)
def test_true_status_raises_builtin_exception_with_status_and_message(
    fake, call, status, message, text
):
    fake.status, fake.message = status, message
    error = raised_by(call)
    assert type(error) is BUILTIN_EXCEPTION
    assert error.args == (text,)


class Undecided:
    def __bool__(self):
        raise ZeroDivisionError


@WRAPPER_CALLS
def test_status_whose_truth_test_raises_propagates(fake, call):
    fake.status = Undecided()
    with pytest.raises(ZeroDivisionError):
        call()


@pytest.mark.parametrize("status", [0, False, None])
@pytest.mark.parametrize("address", [2**40 + 16, None])
def test_enable_success_returns_new_pointer_to_stored_address(fake, status, address):
    fake.status, fake.address, fake.message = status, address, b"ignored on success"
    pointer = atelier._qd_doc_handler_enable(None)
    (call,) = fake.enable_calls
    assert type(pointer) is ctypes.c_void_p
    assert pointer is not call.args[2]._obj
    assert pointer.value == address


@pytest.mark.parametrize("status", [0, False, None])
def test_configure_success_returns_none(fake, status):
    fake.status, fake.message = status, b"ignored on success"
    assert atelier._qd_doc_handler_configure(None, 1, 0) is None
    assert len(fake.configure_calls) == 1


@pytest.mark.parametrize("by_keyword", [False, True])
def test_enable_passes_context_locale_and_null_cells(fake, monkeypatch, by_keyword):
    context, locale = ctypes.c_void_p(0x5000), b"de-CH"
    monkeypatch.setattr(atelier, "_get_ctx", lambda: context)
    if by_keyword:
        atelier._qd_doc_handler_enable(locale=locale)
    else:
        atelier._qd_doc_handler_enable(locale)
    ((passed_context, passed_locale, *references), cells) = fake.enable_calls[0]
    assert passed_context is context and passed_locale is locale
    assert [type(reference) for reference in references] == [CARG_TYPE, CARG_TYPE]
    assert cells == ((ctypes.c_void_p, None), (ctypes.c_char_p, None))


@pytest.mark.parametrize("by_keyword", [False, True])
def test_configure_passes_context_and_arguments_unchanged(fake, monkeypatch, by_keyword):
    context, handler, name, value = ctypes.c_void_p(0x5000), ctypes.c_void_p(2**40), 4, 3
    monkeypatch.setattr(atelier, "_get_ctx", lambda: context)
    if by_keyword:
        atelier._qd_doc_handler_configure(value=value, handler=handler, name=name)
    else:
        atelier._qd_doc_handler_configure(handler, name, value)
    ((*passed, reference), cells) = fake.configure_calls[0]
    assert [a is b for a, b in zip(passed, (context, handler, name, value))] == [True] * 4
    assert type(reference) is CARG_TYPE
    assert cells == ((ctypes.c_char_p, None),)


@WRAPPER_CALLS
def test_each_call_looks_up_library_and_context_anew(monkeypatch, call):
    for address in (0x1000, 0x2000):
        library, context = FakeLibrary(), ctypes.c_void_p(address)
        monkeypatch.setattr(atelier, "g_qddochandler", library)
        monkeypatch.setattr(atelier, "_get_ctx", lambda context=context: context)
        call()
        (native_call,) = library.enable_calls + library.configure_calls
        assert native_call.args[0] is context


@WRAPPER_CALLS
@pytest.mark.parametrize("name", ["g_qddochandler", "_get_ctx"])
def test_missing_global_raises_name_error_until_a_builtin_serves(fake, monkeypatch, call, name):
    value = getattr(atelier, name)
    monkeypatch.delattr(atelier, name)
    with pytest.raises(NameError, match=f"^name '{name}' is not defined$"):
        call()
    monkeypatch.setattr(builtins, name, value, raising=False)
    call()
    assert len(fake.enable_calls + fake.configure_calls) == 1


@WRAPPER_CALLS
def test_call_before_library_loaded_raises_attribute_error_without_context(monkeypatch, call):
    contexts = []
    monkeypatch.setattr(atelier, "g_qddochandler", None)
    monkeypatch.setattr(atelier, "_get_ctx", lambda: contexts.append("fetched"))
    with pytest.raises(AttributeError, match="qd_doc_handler_"):
        call()
    assert contexts == []


@WRAPPER_CALLS
def test_context_failure_propagates_before_native_call(fake, monkeypatch, call):
    class ContextGone(Exception):
        pass

    def lose_context():
        raise ContextGone

    monkeypatch.setattr(atelier, "_get_ctx", lose_context)
    with pytest.raises(ContextGone):
        call()
    assert fake.enable_calls == fake.configure_calls == []


@WRAPPER_CALLS
def test_rebound_ctypes_and_exception_names_change_nothing(fake, monkeypatch, call):
    class Impostor(Exception):
        pass

    fake.status = 5
    monkeypatch.setattr(atelier, "ctypes", None)
    monkeypatch.setattr(atelier, "Exception", Impostor, raising=False)
    raised = None
    # Undone before anything else in the process looks up `Exception`.
    with monkeypatch.context() as patch:
        patch.setattr(builtins, "Exception", Impostor)
        try:
            call()
        except BaseException as error:
            raised = error
    assert type(raised) is BUILTIN_EXCEPTION
    assert len(fake.enable_calls + fake.configure_calls) == 1


def test_enable_through_library_gives_one_token_per_thread_context(library):
    tokens = {atelier._qd_doc_handler_enable(locale).value for locale in (None, b"de-CH", b"es_419")}
    worker_tokens = []
    worker = threading.Thread(
        target=lambda: worker_tokens.append(atelier._qd_doc_handler_enable(None).value)
    )
    worker.start()
    worker.join()
    (token,) = tokens
    assert token > 2**32
    assert worker_tokens[0] > 2**32 and worker_tokens[0] != token


@pytest.mark.parametrize(
    "locale",
    # A str passes as wide characters, which the library reads as the one letter "d".
    [b"", b"x", b"en-", b"de-CH-x", "de"],
)
def test_enable_through_library_reports_bad_locale(library, locale):
    error = raised_by(lambda: atelier._qd_doc_handler_enable(locale))
    assert type(error) is BUILTIN_EXCEPTION
    assert error.args == (BAD_LOCALE_FAILURE,)


@pytest.mark.parametrize("name, value", [(1, 1), (2, 1024), (3, 0), (4, 3)])
def test_configure_through_library_accepts_valid_settings(handler, name, value):
    assert atelier._qd_doc_handler_configure(handler, name, value) is None


@pytest.mark.parametrize(
    "forge, name, value, text",
    [
        (lambda token: token, 2, 0, "6 b'value 0 out of range 1..1024 for setting 2 (max nesting depth)'"),
        (lambda token: token, 4, -1, "6 b'value -1 out of range 0..3 for setting 4 (warning level)'"),
        (lambda token: token, 99, 0, "5 b'unknown setting 99'"),
        (lambda token: None, 1, 0, "4 b'handler 0x0 was not issued by this library'"),
        (lambda token: ctypes.c_void_p(0x1234), 1, 0, "4 b'handler 0x1234 was not issued by this library'"),
    ],
    ids=["below-range", "negative", "unknown-setting", "null-handler", "forged-handler"],
)
def test_configure_through_library_reports_native_failure(handler, forge, name, value, text):
    error = raised_by(lambda: atelier._qd_doc_handler_configure(forge(handler), name, value))
    assert type(error) is BUILTIN_EXCEPTION
    assert error.args == (CONFIGURE_FAILED + text,)


def test_configure_argument_ctypes_cannot_convert_raises_its_error(handler):
    with pytest.raises(ctypes.ArgumentError):
        atelier._qd_doc_handler_configure(handler, 1.5, 0)


# Prints the type and text of what a failing wrapper raises.
FAILING_CALL = """
import json, atelier
atelier.enable_handler()
try:
    {call}
except BaseException as error:
    print(json.dumps([type(error).__name__, str(error)]))
"""
CONFIGURE_UNKNOWN = "atelier._qd_doc_handler_configure(atelier.g_handler, 99, 0)"
ENABLE_BAD_LOCALE = "atelier._qd_doc_handler_enable(b'x')"


@pytest.mark.parametrize(
    "options, call, raised, warned",
    [
        ((), CONFIGURE_UNKNOWN, ["Exception", CONFIGURE_FAILED + "5 b'unknown setting 99'"], False),
        (("-b",), CONFIGURE_UNKNOWN, ["Exception", CONFIGURE_FAILED + "5 b'unknown setting 99'"], True),
        (("-bb",), CONFIGURE_UNKNOWN, ["BytesWarning", "str() on a bytes instance"], False),
        # The enable text shows the message through repr, which never warns.
        (("-bb",), ENABLE_BAD_LOCALE, ["Exception", BAD_LOCALE_FAILURE], False),
    ],
    ids=["no-warning", "warning", "warning-as-error", "enable-never-warns"],
)
def test_bytes_warning_from_configure_message_text(options, call, raised, warned):
    done = run_python(FAILING_CALL.format(call=call), options=options)
    assert done.returncode == 0, done.stderr
    assert json.loads(done.stdout.splitlines()[-1]) == raised
    assert ("BytesWarning: str() on a bytes instance" in done.stderr) == warned
