import importlib.util
import json
import os
import pathlib
import subprocess
import sys
import textwrap

import pytest

REPO = pathlib.Path(__file__).resolve().parent.parent
STANDIN = REPO / "standin"

# The tests use the stand-in vellum, as the demo does.
sys.path.insert(0, str(STANDIN))


@pytest.fixture(scope="session")
def module_path():
    """The installed extension module's shared object."""
    return pathlib.Path(importlib.util.find_spec("atelier").origin)


@pytest.fixture(scope="session")
def qddochandler_path(module_path):
    return module_path.parent / "qddochandler.so"


def run_python(code, *, path=(STANDIN,), cwd=None, options=()):
    """Runs code in a fresh interpreter with `path` as PYTHONPATH."""
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(str(p) for p in path))
    return subprocess.run(
        [sys.executable, *options, "-c", textwrap.dedent(code)],
        cwd=cwd, env=env, capture_output=True, text=True, timeout=120,
    )


def run_python_json(code, **kwargs):
    """Runs code that prints one JSON document as its last line, and returns it."""
    done = run_python(code, **kwargs)
    assert done.returncode == 0, done.stderr
    return json.loads(done.stdout.splitlines()[-1])
