"""Prints the tables of a bench run and writes them, with the chart, into bench/results/."""

import sys

import pyperf

import chart
import table
from locations import RESULTS
from timed import IMPORTS, benchmark_name, import_benchmark_name, measured, rows


_LEGEND = """\
Times are the lowest of all values (each value the mean over many calls, in fresh worker
processes pinned to one CPU), and ratios are of those; the median shows the spread. The floor
is the outside work alone that every call must do, written inline with its callables fetched
beforehand; the import floor imports only what atelier's body imports.
"""


def _lowest_and_median(suite, name, scale):
    # Bursts of load elsewhere on a shared machine only ever slow a value down, so the lowest
    # value is the steadiest measure of the work itself; the median shows the spread.
    benchmark = suite.get_benchmark(name)
    return min(benchmark.get_values()) * scale, benchmark.median() * scale


def call_rows(suite):
    return [
        (vellum, path.label,
         {measure: _lowest_and_median(suite, benchmark_name(vellum, path, measure), 1e9)
          for measure in measured(path)})
        for vellum, path in rows()
    ]


def import_rows(suite):
    values = {measure: _lowest_and_median(suite, import_benchmark_name(measure), 1e6)
              for measure in IMPORTS}
    return [("stand-in", "import in a fresh interpreter", values)]


def main(calls_json, imports_json):
    calls = call_rows(pyperf.BenchmarkSuite.load(calls_json))
    imports = import_rows(pyperf.BenchmarkSuite.load(imports_json))
    text = (_LEGEND + "\n" + table.markdown("Per call", "ns per call", calls) + "\n"
            + table.markdown("Import", "µs per import", imports))
    print(text)
    (RESULTS / "bridge_cost.md").write_text(text)
    chart.draw(calls, imports, RESULTS / "bridge_cost.png")
    print(f"written: {RESULTS / 'bridge_cost.md'}, {RESULTS / 'bridge_cost.png'}")


if __name__ == "__main__":
    main(*sys.argv[1:])
