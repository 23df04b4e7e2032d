"""Enables the document handler and configures it, with the stand-in vellum package."""

import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "standin"))

import atelier  # noqa: E402

STRICT_PARSING = 1
MAX_NESTING_DEPTH = 2

print("context of this thread:", atelier._get_ctx())

atelier.enable_handler()
print("library loaded:        ", atelier.g_qddochandler)
print("handler enabled:       ", atelier.g_handler)

atelier._qd_doc_handler_configure(atelier.g_handler, MAX_NESTING_DEPTH, 128)
print("configured:             max nesting depth = 128")

try:
    atelier._qd_doc_handler_configure(atelier.g_handler, STRICT_PARSING, 7)
except Exception as refused:
    print("refused:               ", refused)
