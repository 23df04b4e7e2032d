"""Times every path through atelier, through its plain Python baseline, and its floor.

A pyperf script: each benchmark runs in fresh worker processes, with the timed statement
repeated so that the loop around it costs next to nothing per call.
"""

import sys

import pyperf

import agreement
import bridges
from timed import FLOOR, benchmark_name, measured, rows

REPEATS_PER_LOOP = 10


def _timed(runner, name, statement, names, vellum):
    # The setup runs in the timing function, so the names it binds are fast locals there.
    setup = ["_use_vellum(_vellum)"] + [f"{local} = _names[{local!r}]" for local in names]
    runner.timeit(
        name,
        stmt=statement,
        setup="\n".join(setup),
        duplicate=REPEATS_PER_LOOP,
        globals={"_names": names, "_use_vellum": bridges.use_vellum, "_vellum": vellum},
    )


def main():
    # Few short runs per pass: scripts/bench makes several passes, so each row is sampled at
    # several times and a burst of load elsewhere on the machine hits few of its values.
    runner = pyperf.Runner(processes=4, values=3, min_time=0.05)
    runner.parse_args()
    handler = bridges.load()
    if not runner.args.worker:
        problems = agreement.mismatches(handler)
        if problems:
            sys.exit("the baseline or a floor disagrees with atelier:\n" + "\n".join(problems))
    for vellum_label, path in rows():
        vellum = bridges.VELLUMS[vellum_label]
        for measure in measured(path):
            name = benchmark_name(vellum_label, path, measure)
            if measure == FLOOR:
                _timed(runner, name, path.floor, bridges.floor_names(vellum, handler), vellum)
            else:
                names = bridges.bridge_names(bridges.BRIDGES[measure], handler)
                _timed(runner, name, path.call, names, vellum)


if __name__ == "__main__":
    main()
