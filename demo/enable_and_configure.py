"""Enables the document handler and configures it, with the stand-in vellum package."""

import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "standin"))

import atelier  # noqa: E402

print("context of this thread:", atelier._get_ctx())
