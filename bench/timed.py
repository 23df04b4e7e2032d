"""What the bench times: each path's call through a bridge and its floor, and the imports.

Every statement leaves what the call gives, or the exception it raises, in `result`. A floor
is the outside work alone that every call of the path must do (the context fetch, the ctypes
cells and references, the foreign call and the status test, and for a refused call the text
and the raise), written inline with its callables fetched beforehand.
"""

from dataclasses import dataclass

# Setting 2, max nesting depth, accepts 1..1024.
SETTING, ACCEPTED, REFUSED = 2, 64, 5000

_FLOOR_CONTEXT = "c_void_p(int(get().this))"


@dataclass(frozen=True)
class Path:
    label: str
    call: str
    floor: str | None  # None: the path does no outside work
    refused: bool = False
    reads_vellum: bool = True


PATHS = (
    Path("enable_handler() once loaded", "result = enable_handler()", None, reads_vellum=False),
    Path(
        "_get_ctx()",
        "result = get_ctx()",
        f"result = {_FLOOR_CONTEXT}",
    ),
    *(
        Path(
            f"_qd_doc_handler_enable({locale!r})",
            f"result = enable({locale!r})",
            f"""\
handler_cell = c_void_p()
message_cell = c_char_p()
status = enable_native({_FLOOR_CONTEXT}, {locale!r}, byref(handler_cell), byref(message_cell))
if status:
    raise Exception(status)
result = c_void_p(handler_cell.value)""",
        )
        # A locale is read from the caller's memory; None is not.
        for locale in (None, b"de-CH")
    ),
    Path(
        f"_qd_doc_handler_configure(h, {SETTING}, {ACCEPTED})",
        f"result = configure(handler, {SETTING}, {ACCEPTED})",
        f"""\
message_cell = c_char_p()
status = configure_native({_FLOOR_CONTEXT}, handler, {SETTING}, {ACCEPTED}, byref(message_cell))
if status:
    raise Exception(status)
result = None""",
    ),
    Path(
        f"_qd_doc_handler_configure(h, {SETTING}, {REFUSED}) refused",
        f"""\
try:
    result = configure(handler, {SETTING}, {REFUSED})
except Exception as error:
    result = error""",
        f"""\
message_cell = c_char_p()
try:
    status = configure_native({_FLOOR_CONTEXT}, handler, {SETTING}, {REFUSED}, byref(message_cell))
    if status:
        raise Exception(f"qd_doc_handler_configure() failed: e={{status!r}} {{message_cell.value}}")
    result = None
except Exception as error:
    result = error""",
        refused=True,
    ),
)

ATELIER, PLAIN, FLOOR = "atelier", "plain Python", "floor"
VELLUMS = ("stand-in", "compiled-like")
ANY_VELLUM = "any"  # for a path that never reads vellum


def rows():
    """(vellum, path) in table order: each path under every vellum variant it reads."""
    for path in PATHS:
        for vellum in VELLUMS if path.reads_vellum else (ANY_VELLUM,):
            yield vellum, path


def measured(path):
    """What a row measures: both bridges, and the floor when the path has one."""
    return (ATELIER, PLAIN, FLOOR) if path.floor else (ATELIER, PLAIN)


def benchmark_name(vellum, path, measure):
    return f"{vellum} vellum | {path.label} | {measure}"


# What an import row times in a fresh interpreter; the floor imports only what atelier's body does.
IMPORTS = {
    ATELIER: "import atelier",
    PLAIN: "import plain_bridge",
    FLOOR: "import vellum, ctypes, os, platform",
}


def import_benchmark_name(measure):
    return f"import | {measure}"
