"""An embedding program that finalises the runtime and initialises it again."""

import json
import os
import pathlib
import shutil
import subprocess
import sys
import sysconfig

import pytest

from conftest import STANDIN

SOURCE = pathlib.Path(__file__).parent / "embedding" / "two_runtimes.c"

IN_EACH_RUNTIME = """
import atelier, ctypes, json, sys
atelier.enable_handler()
print(json.dumps({"ctypes": atelier.ctypes is sys.modules["ctypes"],
                  "os": atelier.os is sys.modules["os"],
                  "builtins": atelier.__builtins__ is vars(sys.modules["builtins"]),
                  "handler": atelier.g_handler.value is not None,
                  "context": atelier._get_ctx().value is not None}))
"""


@pytest.fixture(scope="module")
def two_runtimes(tmp_path_factory):
    libpython = pathlib.Path(sysconfig.get_config_var("LIBDIR"), sysconfig.get_config_var("LDLIBRARY"))
    # python3.11-config, or python3.11d-config for a debug interpreter.
    config = pathlib.Path(sysconfig.get_config_var("BINDIR"),
                          f"python{sysconfig.get_config_var('LDVERSION')}-config")
    if not libpython.is_file() or not libpython.name.endswith(".so") or not config.is_file():
        pytest.skip(f"this interpreter has no shared libpython to embed ({libpython})")
    flags = subprocess.run([str(config), "--cflags", "--ldflags", "--embed"],
                           capture_output=True, text=True, check=True).stdout.split()
    program = tmp_path_factory.mktemp("embedding") / "two_runtimes"
    subprocess.run([shutil.which("cc") or "cc", str(SOURCE), "-o", str(program), *flags],
                   check=True)
    return program


def test_second_runtime_imports_as_the_first(two_runtimes, module_path):
    env = dict(os.environ, PYTHONHOME=sys.base_prefix,
               PYTHONPATH=os.pathsep.join([str(module_path.parent), str(STANDIN)]))
    done = subprocess.run([str(two_runtimes), IN_EACH_RUNTIME], env=env,
                          capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    runtimes = [json.loads(line) for line in done.stdout.splitlines()]
    everything_fresh = {"ctypes": True, "os": True, "builtins": True, "handler": True, "context": True}
    assert runtimes == [everything_fresh, everything_fresh]
