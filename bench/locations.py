"""Where the bench finds the stand-in vellum and leaves its results."""

import pathlib

BENCH = pathlib.Path(__file__).resolve().parent
STANDIN = BENCH.parent / "standin"
RESULTS = BENCH / "results"
