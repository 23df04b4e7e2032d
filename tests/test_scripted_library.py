"""The wrappers against a native library that answers as scripted, through the real ctypes cells."""

import ctypes
import pathlib
import shutil
import subprocess

import pytest

import atelier

SOURCE = pathlib.Path(__file__).parent / "scripted_library" / "scripted_handler.c"
HANDLER_ADDRESS = 0x7F00_1234_5670


@pytest.fixture(scope="session")
def scripted_path(tmp_path_factory):
    compiler = shutil.which("cc") or shutil.which("gcc")
    assert compiler, "a C compiler is needed to build the scripted library"
    target = tmp_path_factory.mktemp("scripted") / "scripted_handler.so"
    subprocess.run([compiler, "-shared", "-fPIC", "-O1", "-o", str(target), str(SOURCE)], check=True)
    return target


@pytest.fixture
def scripted(monkeypatch, scripted_path):
    """The scripted library, loaded as the module's library handle."""
    library = ctypes.CDLL(str(scripted_path))
    # The test's own view of its helpers; the wrappers use the handle without declarations.
    library.scripted_answer.argtypes = [ctypes.c_int, ctypes.c_void_p, ctypes.c_char_p]
    for name in ("scripted_seen_context", "scripted_seen_handler"):
        getattr(library, name).restype = ctypes.c_void_p
    library.scripted_seen_locale.restype = ctypes.c_char_p
    monkeypatch.setattr(atelier, "g_qddochandler", library)
    return library


def enable_text(status, message):
    return f"_qd_doc_handler_enable_no_throw() failed: e={status!r} errmess.value={message!r}"


def configure_text(status, message):
    return f"qd_doc_handler_configure() failed: e={status!r} {format(message, '')}"


@pytest.mark.parametrize("status, message", [
    (1, b"abc"),
    (-1, None),
    (2**31 - 1, b"it's \"quoted\""),
    (7, b"caf\xe9"),
])
def test_failures_carry_status_and_message(scripted, status, message):
    scripted.scripted_answer(status, HANDLER_ADDRESS, message)
    for call, text in [(lambda: atelier._qd_doc_handler_enable(None), enable_text),
                       (lambda: atelier._qd_doc_handler_configure(None, 1, 2), configure_text)]:
        with pytest.raises(Exception) as raised:
            call()
        assert type(raised.value) is Exception
        assert raised.value.args == (text(status, message),)


@pytest.mark.parametrize("stored, message", [
    (HANDLER_ADDRESS, None),
    (HANDLER_ADDRESS, b"ignored on success"),
    (None, None),
])
def test_success_returns_a_new_pointer_to_the_stored_handler(scripted, stored, message):
    scripted.scripted_answer(0, stored, message)
    handler = atelier._qd_doc_handler_enable(None)
    assert type(handler) is ctypes.c_void_p and handler.value == stored
    assert atelier._qd_doc_handler_configure(handler, 3, 4) is None


@pytest.mark.parametrize("locale, seen", [(None, None), (b"de-CH", b"de-CH"), (b"", b"")])
def test_enable_passes_context_and_locale_as_c_values(scripted, locale, seen):
    scripted.scripted_answer(0, HANDLER_ADDRESS, None)
    atelier._qd_doc_handler_enable(locale)
    assert scripted.scripted_seen_context() == atelier._get_ctx().value
    assert scripted.scripted_seen_locale() == seen


@pytest.mark.parametrize("handler, seen", [
    (ctypes.c_void_p(HANDLER_ADDRESS), HANDLER_ADDRESS),
    (None, None),
])
def test_configure_passes_pointer_and_ints(scripted, handler, seen):
    scripted.scripted_answer(0, None, None)
    atelier._qd_doc_handler_configure(value=-5, handler=handler, name=2**31 - 1)
    assert scripted.scripted_seen_context() == atelier._get_ctx().value
    assert scripted.scripted_seen_handler() == seen
    assert (scripted.scripted_seen_name(), scripted.scripted_seen_value()) == (2**31 - 1, -5)
