"""Wrong types and extreme values for every wrapper parameter, against the real library.

The library's functions carry no ctypes argument types, so ctypes converts each
argument by its own rules: None is a null pointer, bytes a char*, str a
wchar_t*, and an int a C int (truncated to its low 32 bits; outside the 64-bit
range it raises). Each row names what must happen; none may crash. A nonzero
int locale reaches the library as an address it cannot read, and is refused.
"""

import ctypes
import re

import pytest

import atelier

ENABLE_FAILED = "_qd_doc_handler_enable_no_throw() failed: e="
CONFIGURE_FAILED = "qd_doc_handler_configure() failed: e="
BAD_LOCALE = b"malformed locale; expected a language such as 'en' or 'de-CH'"
CANNOT_CONVERT = "argument {}: TypeError: Don't know how to convert parameter {}"
TOO_LONG = "argument {}: OverflowError: int too long to convert"
ADDRESS = r"0x[0-9a-f]+"


def returns():
    return ("returns",)


def argument_error(template, position):
    return ("argument error", template.format(position, position))


def refused(status, message):
    """The library's refusal; message is bytes, or a str pattern for addresses that vary."""
    return ("refused", status, message)


def row_id(value):
    """Stable test ids: outcomes by kind, values by repr unless it shows an address."""
    if isinstance(value, tuple):
        return f"refused-{value[1]}" if value[0] == "refused" else value[0].replace(" ", "-")
    if isinstance(value, (type(None), int, float, str, bytes, bytearray)):
        text = repr(value)
        return text if len(text) <= 20 else text[:17] + "..."
    return type(value).__name__


def as_c_int_register(value):
    """What the library sees when ctypes passes value as a C int into a 64-bit parameter."""
    low = value & 0xFFFFFFFF
    return low | 0xFFFFFFFF00000000 if low >= 2**31 else low


@pytest.fixture(scope="module")
def handler():
    atelier.enable_handler()
    assert isinstance(atelier.g_qddochandler, ctypes.CDLL)
    assert atelier.g_qddochandler._name.endswith("/qddochandler.so")
    return atelier._qd_doc_handler_enable(None)


def check(call, outcome, failure_prefix, shown):
    """Runs call and requires the outcome; returns what a returning call gave."""
    kind = outcome[0]
    if kind == "returns":
        return call()
    if kind == "argument error":
        with pytest.raises(ctypes.ArgumentError) as raised:
            call()
        assert str(raised.value) == outcome[1]
        return None
    _, status, message = outcome
    with pytest.raises(Exception) as raised:
        call()
    assert type(raised.value) is Exception
    [text] = raised.value.args
    if isinstance(message, bytes):
        assert text == f"{failure_prefix}{status}{shown(message)}"
    else:
        assert re.fullmatch(re.escape(f"{failure_prefix}{status}") + shown(message), text)
    return None


def shown_enable_message(message):
    return f" errmess.value={message!r}" if isinstance(message, bytes) else message


def shown_configure_message(message):
    return f" {message!r}" if isinstance(message, bytes) else f" b'{message}'"


BY_POSITION_OR_KEYWORD = pytest.mark.parametrize("by_keyword", [False, True],
                                                 ids=["positional", "keyword"])


@BY_POSITION_OR_KEYWORD
@pytest.mark.parametrize("locale, outcome", [
    (None, returns()),
    (b"de-CH", returns()),
    (ctypes.c_char_p(b"es_419"), returns()),
    (b"en\0garbage", returns()),  # read up to the first NUL
    (0, returns()),  # a C int 0 is a null locale
    ("en", refused(3, BAD_LOCALE)),  # wchar_t*: the library reads "e", then a NUL byte
    (12345, refused(3, BAD_LOCALE)),
    (True, refused(3, BAD_LOCALE)),
    (-1, refused(3, BAD_LOCALE)),
    (2**31 - 1, refused(3, BAD_LOCALE)),
    ("", refused(3, BAD_LOCALE)),
    (b"", refused(3, BAD_LOCALE)),
    (b"e" * 10_000, refused(3, BAD_LOCALE)),
    (1.5, argument_error(CANNOT_CONVERT, 2)),
    (object(), argument_error(CANNOT_CONVERT, 2)),
    (bytearray(b"en"), argument_error(CANNOT_CONVERT, 2)),
    (2**64, argument_error(TOO_LONG, 2)),
    (-(2**63) - 1, argument_error(TOO_LONG, 2)),
], ids=row_id)
def test_enable_locale(handler, by_keyword, locale, outcome):
    def call():
        if by_keyword:
            return atelier._qd_doc_handler_enable(locale=locale)
        return atelier._qd_doc_handler_enable(locale)

    result = check(call, outcome, ENABLE_FAILED, shown_enable_message)
    if outcome[0] == "returns":
        # The same context always gets its own handler back.
        assert type(result) is ctypes.c_void_p and result.value == handler.value


def not_issued(address):
    return refused(4, b"handler %#x was not issued by this library" % address)


@BY_POSITION_OR_KEYWORD
@pytest.mark.parametrize("make_handler, outcome", [
    (lambda h: h, returns()),
    (lambda h: ctypes.c_void_p(h.value), returns()),
    (lambda h: None, not_issued(0)),
    (lambda h: ctypes.c_void_p(h.value + 8), lambda h: not_issued(h.value + 8)),
    (lambda h: h.value, lambda h: not_issued(as_c_int_register(h.value))),  # cut to a C int
    (lambda h: 12345, not_issued(12345)),
    (lambda h: -1, not_issued(2**64 - 1)),
    (lambda h: 2**32, not_issued(0)),
    (lambda h: "text", refused(4, f"handler {ADDRESS} was not issued by this library")),
    (lambda h: b"bytes", refused(4, f"handler {ADDRESS} was not issued by this library")),
    (lambda h: 2**64, argument_error(TOO_LONG, 2)),
    (lambda h: 1.5, argument_error(CANNOT_CONVERT, 2)),
    (lambda h: object(), argument_error(CANNOT_CONVERT, 2)),
], ids=["handler", "same-address", "None", "nudged", "its-int", "small-int", "minus-one",
        "2**32", "str", "bytes", "2**64", "float", "object"])
def test_configure_handler(handler, by_keyword, make_handler, outcome):
    forged = make_handler(handler)
    expected = outcome(handler) if callable(outcome) else outcome
    configure(forged, 1, 0, by_keyword, expected)


def unknown_setting(number):
    return refused(5, b"unknown setting %d" % number)


@BY_POSITION_OR_KEYWORD
@pytest.mark.parametrize("name, outcome", [
    (1, returns()),
    (True, returns()),
    (2**32 + 1, returns()),  # cut to setting 1
    (None, unknown_setting(0)),
    (0, unknown_setting(0)),
    (2**31 - 1, unknown_setting(2**31 - 1)),
    (2**31, unknown_setting(-(2**31))),
    (-(2**31) - 1, unknown_setting(2**31 - 1)),
    ("1", refused(5, r"unknown setting -?\d+")),  # the low half of a wchar_t* address
    (2**64, argument_error(TOO_LONG, 3)),
    (-(2**63) - 1, argument_error(TOO_LONG, 3)),
    (1.0, argument_error(CANNOT_CONVERT, 3)),
    (object(), argument_error(CANNOT_CONVERT, 3)),
], ids=row_id)
def test_configure_name(handler, by_keyword, name, outcome):
    configure(handler, name, 0, by_keyword, outcome)


def nesting_out_of_range(value):
    return refused(6, b"value %d out of range 1..1024 for setting 2 (max nesting depth)" % value)


@BY_POSITION_OR_KEYWORD
@pytest.mark.parametrize("value, outcome", [
    (512, returns()),
    (2**32 + 512, returns()),  # cut to 512
    (None, nesting_out_of_range(0)),
    (False, nesting_out_of_range(0)),
    (-1, nesting_out_of_range(-1)),
    (2**31, nesting_out_of_range(-(2**31))),
    (2**64, argument_error(TOO_LONG, 4)),
    (1.0, argument_error(CANNOT_CONVERT, 4)),
    (object(), argument_error(CANNOT_CONVERT, 4)),
], ids=row_id)
def test_configure_value(handler, by_keyword, value, outcome):
    configure(handler, 2, value, by_keyword, outcome)


def configure(handler, name, value, by_keyword, outcome):
    def call():
        if by_keyword:
            return atelier._qd_doc_handler_configure(value=value, handler=handler, name=name)
        return atelier._qd_doc_handler_configure(handler, name, value)

    result = check(call, outcome, CONFIGURE_FAILED, shown_configure_message)
    assert result is None
