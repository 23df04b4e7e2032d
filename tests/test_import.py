"""Import behaviour, each case in a fresh interpreter: the module caches its import per process."""

import json
import shutil

import pytest

from conftest import STANDIN, run_python, run_python_json

# Records what the body's `import vellum` sees of the module under construction.
RECORD_BODY = """
import builtins, json, sys
seen = {}
real_import = builtins.__import__

def recording_import(name, globals=None, locals=None, fromlist=None, level=0):
    if name in ("vellum", "platform") and globals is not None and "__cached__" in globals:
        seen[name] = {
            "keys": list(globals),
            "file": globals["__file__"],
            "package": globals.get("__package__"),
            "name": globals["__name__"],
            "registered": sys.modules.get(globals["__name__"]).__dict__ is globals,
            "rest": [locals, fromlist, level],
        }
    return real_import(name, globals, locals, fromlist, level)

builtins.__import__ = recording_import
"""

BODY_ORDER = [
    "__builtins__", "__file__", "__cached__", "vellum", "ctypes", "os", "platform",
    "g_qddochandler", "g_handler",
    "enable_handler", "_qd_doc_handler_configure", "_qd_doc_handler_enable", "_get_ctx",
]


@pytest.fixture
def module_copy(tmp_path, module_path):
    """Copies the shared object into tmp_path under a given relative name."""
    def copy(relative):
        target = tmp_path / relative
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copy(module_path, target)
        return target
    return copy


@pytest.fixture
def package_copy(tmp_path, module_copy, module_path):
    """The shared object as the submodule `atelier` of a package `pkg` in tmp_path."""
    module_copy(f"pkg/{module_path.name}")
    (tmp_path / "pkg" / "__init__.py").write_text("")


def test_top_level_import(module_path):
    seen = run_python_json(RECORD_BODY + """
import atelier
names = [k for k in vars(atelier) if k in set(%r)]
same = {n: getattr(atelier, n) is sys.modules[n] for n in ("vellum", "ctypes", "os", "platform")}
nones = {n: getattr(atelier, n) is None for n in ("__doc__", "__cached__", "g_qddochandler", "g_handler")}
print(json.dumps({"body": seen["vellum"], "name": atelier.__name__, "names": names,
                  "registered": sys.modules["atelier"] is atelier, "same": same, "nones": nones}))
""" % BODY_ORDER)
    assert seen["name"] == "atelier"
    assert seen["registered"]
    assert seen["names"] == BODY_ORDER
    assert all(seen["same"].values()) and all(seen["nones"].values())
    body = seen["body"]
    assert body["file"] == f"{module_path.parent}/atelier.py"
    assert body["registered"] and body["name"] == "atelier"
    assert body["package"] is None
    assert body["rest"] == [None, None, 0]


def test_submodule_of_a_package(tmp_path, package_copy):
    seen = run_python_json(RECORD_BODY + """
import pkg.atelier as module
print(json.dumps({"body": seen["vellum"], "name": module.__name__, "package": module.__package__,
                  "plain": "atelier" in sys.modules, "dotted": sys.modules["pkg.atelier"] is module}))
""", path=(STANDIN, tmp_path))
    assert seen["name"] == "pkg.atelier" and seen["package"] == "pkg"
    assert seen["dotted"] and not seen["plain"]
    assert seen["body"]["registered"] and seen["body"]["name"] == "pkg.atelier"
    assert seen["body"]["package"] == "pkg"
    assert seen["body"]["file"] == f"{tmp_path}/pkg/atelier.py"


@pytest.mark.parametrize("location, expected_directory", [
    ("ABSOLUTE", "ABSOLUTE"),  # a shared object whose file name is not the module's
    ("./renamed.so", "."),     # loaded under a relative path: the path stays relative
])
def test_file_path_follows_the_shared_object(tmp_path, module_copy, location, expected_directory):
    copied = module_copy("renamed.so")
    origin = str(copied) if location == "ABSOLUTE" else location
    expected = str(tmp_path) if expected_directory == "ABSOLUTE" else expected_directory
    seen = run_python_json(RECORD_BODY + f"""
import importlib.machinery, importlib.util
loader = importlib.machinery.ExtensionFileLoader("atelier", {origin!r})
module = importlib.util.module_from_spec(importlib.util.spec_from_loader("atelier", loader, origin={origin!r}))
print(json.dumps(seen["vellum"]))
""", cwd=tmp_path)
    assert seen["file"] == f"{expected}/atelier.py"


BROKEN_VELLUM = "import sys\ndel sys.modules['atelier']\nraise LookupError('vellum gave up')\n"
BROKEN_PLATFORM = "raise RuntimeError('platform is broken')\n"


@pytest.mark.parametrize("fault, error, text", [
    ("no vellum", "ModuleNotFoundError", "No module named 'vellum'"),
    ("vellum removes the entry", "LookupError", "vellum gave up"),
    ("broken platform", "RuntimeError", "platform is broken"),
])
def test_failed_import_leaves_no_module(tmp_path, fault, error, text):
    broken = tmp_path / "broken"
    broken.mkdir()
    path = [broken] if fault != "broken platform" else [broken, STANDIN]
    if fault == "vellum removes the entry":
        (broken / "vellum.py").write_text(BROKEN_VELLUM)
    if fault == "broken platform":
        (broken / "platform.py").write_text(BROKEN_PLATFORM)
    seen = run_python_json(RECORD_BODY + f"""
try:
    import atelier
except BaseException as e:
    failure = [type(e).__name__, str(e)]
left = "atelier" in sys.modules
first_file = seen["vellum"]["file"]
# Mend the fault and try again in the same process.
sys.path[:0] = [{str(STANDIN)!r}]
sys.path.remove({str(broken)!r})
for name in ("vellum", "platform"):
    sys.modules.pop(name, None)
import atelier
print(json.dumps({{"failure": failure, "left": left, "platform_seen": seen.get("platform"),
                  "again": sys.modules["atelier"] is atelier and callable(atelier.enable_handler),
                  "same_file": seen["vellum"]["file"] == first_file}}))
""", path=path)
    assert seen["failure"] == [error, text]
    assert not seen["left"]
    assert seen["again"] and seen["same_file"]
    if fault == "broken platform":
        keys = seen["platform_seen"]["keys"]
        assert keys[-3:] == ["vellum", "ctypes", "os"]



def test_failed_dotted_import_removes_only_its_own_entry(tmp_path, package_copy):
    seen = run_python_json("""
import json, sys
plain = sys.modules["atelier"] = object()
try:
    import pkg.atelier
except ModuleNotFoundError as e:
    failure = str(e)
print(json.dumps({"failure": failure, "plain_kept": sys.modules.get("atelier") is plain,
                  "dotted_left": "pkg.atelier" in sys.modules}))
""", path=(tmp_path,))
    assert seen == {"failure": "No module named 'vellum'", "plain_kept": True,
                    "dotted_left": False}


def test_import_takes_the_interpreters_own_builtins():
    # Neither sys.modules nor an import hook may stand between the module and its builtins.
    seen = run_python_json("""
import builtins, json, sys
imported = []
real_import = builtins.__import__

def recording_import(name, *args):
    imported.append(name)
    return real_import(name, *args)

builtins.__import__ = recording_import
sys.modules["builtins"] = 42
import atelier
sys.modules["builtins"] = builtins
builtins.__import__ = real_import
atelier.enable_handler()
print(json.dumps({"imported": [n for n in imported if n in ("vellum", "platform")],
                  "builtins": atelier.__builtins__ is vars(builtins),
                  "enabled": atelier.g_handler.value is not None}))
""")
    assert seen == {"imported": ["vellum", "platform"], "builtins": True, "enabled": True}


def test_name_rebound_to_a_non_str_during_registration():
    # The entry that registration replaces runs code that gives the new module a non-str name.
    seen = run_python_json("""
import importlib.util, json, sys

class RenamesTheNewModule:
    def __del__(self):
        sys.modules["atelier"].__name__ = 42

spec = importlib.util.find_spec("atelier")
sys.modules["atelier"] = RenamesTheNewModule()
module = importlib.util.module_from_spec(spec)
print(json.dumps({"name": module.__name__, "registered": sys.modules["atelier"] is module,
                  "bound": [callable(getattr(module, n)) for n in ("enable_handler", "_get_ctx")]}))
""")
    assert seen == {"name": 42, "registered": True, "bound": [True, True]}


SUBINTERPRETER_IMPORT = """
import sys
sys.path.insert(0, {standin!r})
try:
    import atelier
    outcome = "imported"
except ImportError as error:
    outcome = str(error)
with open({report!r}, "w") as report:
    report.write(outcome)
"""


def test_other_interpreters_are_refused_and_leave_nothing_behind(tmp_path):
    report = tmp_path / "subinterpreter.txt"
    seen = run_python_json(f"""
import _testcapi, json, sys
status = _testcapi.run_in_subinterp({SUBINTERPRETER_IMPORT.format(standin=str(STANDIN), report=str(report))!r})
import atelier
atelier.enable_handler()
print(json.dumps({{"status": status, "ctypes": atelier.ctypes is sys.modules["ctypes"],
                  "builtins": atelier.__builtins__ is vars(__builtins__),
                  "enabled": atelier.g_handler.value is not None}}))
""")
    assert report.read_text() == "atelier can only be imported in the main interpreter"
    assert seen == {"status": 0, "ctypes": True, "builtins": True, "enabled": True}
