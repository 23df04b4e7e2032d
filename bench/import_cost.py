"""Times `import atelier` in a fresh interpreter, against the baseline's import and the floor.

A pyperf script. Each loop starts one interpreter that times its own import, so interpreter
start-up is left out.
"""

import os
import py_compile
import subprocess
import sys

import pyperf

from locations import BENCH, STANDIN
from timed import IMPORTS, import_benchmark_name

_CHILD = "import time\nstart = time.perf_counter()\n{}\nprint(time.perf_counter() - start)"


def import_seconds(loops, statement):
    env = dict(os.environ, PYTHONPATH=os.pathsep.join([str(BENCH), str(STANDIN)]))
    total = 0.0
    for _ in range(loops):
        done = subprocess.run([sys.executable, "-c", _CHILD.format(statement)],
                              env=env, capture_output=True, text=True, check=True)
        total += float(done.stdout)
    return total


def compile_sources():
    """Byte-compiles the Python sources the imports read, so that no row compiles any."""
    for source in [BENCH / "plain_bridge.py", *(STANDIN / "vellum").glob("*.py")]:
        py_compile.compile(str(source), doraise=True)


def main():
    # A loop is a whole interpreter, so a few loops make a value.
    runner = pyperf.Runner(processes=4, values=5, loops=4)
    runner.parse_args()
    if not runner.args.worker:
        compile_sources()
    for measure, statement in IMPORTS.items():
        runner.bench_time_func(import_benchmark_name(measure), import_seconds, statement)


if __name__ == "__main__":
    main()
