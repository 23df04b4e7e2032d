"""The module functions as the body binds them: names, docstrings, signatures, exports."""

import inspect
import subprocess

import pytest

import atelier

DOCSTRINGS = {
    "_qd_doc_handler_configure":
        "\n    Call qd_doc_handler_configure(). Raises Python exception on error.\n    ",
    "_qd_doc_handler_enable":
        "\n    Call qd_doc_handler_enable(). Raises Python exception on error.\n    ",
    "_get_ctx":
        "\n    Returns C++ bindings' context for current thread as a `ctypes.c_void_p`.\n    ",
}

PARAMETERS = {
    "enable_handler": [],
    "_qd_doc_handler_configure": ["handler", "name", "value"],
    "_qd_doc_handler_enable": ["locale"],
    "_get_ctx": [],
}


@pytest.mark.parametrize("name", list(PARAMETERS))
def test_function_names_and_parameters(name):
    function = getattr(atelier, name)
    assert function.__name__ == function.__qualname__ == name
    parameters = inspect.signature(function).parameters.values()
    assert [p.name for p in parameters] == PARAMETERS[name]
    assert all(p.kind is p.POSITIONAL_OR_KEYWORD and p.default is p.empty for p in parameters)


@pytest.mark.parametrize("name, docstring", DOCSTRINGS.items())
def test_docstrings(name, docstring):
    assert getattr(atelier, name).__doc__ == docstring


def test_module_has_no_docstring():
    assert atelier.__doc__ is None


# Before any load every function would fail with AttributeError or run; TypeError
# shows that the call was refused before its first step.
@pytest.mark.parametrize("name, args, kwargs, words", [
    ("enable_handler", (1,), {}, "takes no arguments"),
    ("enable_handler", (), {"x": 1}, "takes no keyword arguments"),
    ("_get_ctx", (1,), {}, "takes no arguments"),
    ("_get_ctx", (), {"locale": None}, "takes no keyword arguments"),
    ("_qd_doc_handler_enable", (), {}, "missing required argument 'locale'"),
    ("_qd_doc_handler_enable", (None, None), {}, "takes 1 positional argument but 2 were given"),
    ("_qd_doc_handler_enable", (), {"lokale": None}, "unexpected keyword argument 'lokale'"),
    ("_qd_doc_handler_enable", (None,), {"locale": None}, "multiple values for argument 'locale'"),
    ("_qd_doc_handler_configure", (None, 1), {}, "missing required argument 'value'"),
    ("_qd_doc_handler_configure", (None, 1, 2, 3), {}, "takes 3 positional arguments but 4 were given"),
    ("_qd_doc_handler_configure", (None, 1, 2), {"handler": None}, "multiple values for argument 'handler'"),
    ("_qd_doc_handler_configure", (None, 1), {"valeu": 2}, "unexpected keyword argument 'valeu'"),
])
def test_wrong_calls_raise_type_error_first(monkeypatch, name, args, kwargs, words):
    touched = []

    class RecordingVellum:
        def __getattr__(self, attribute):
            touched.append(attribute)
            raise AttributeError(attribute)

    monkeypatch.setattr(atelier, "g_qddochandler", None)
    monkeypatch.setattr(atelier, "vellum", RecordingVellum())
    with pytest.raises(TypeError, match=words):
        getattr(atelier, name)(*args, **kwargs)
    assert touched == []
    assert atelier.g_qddochandler is None


@pytest.mark.parametrize("library, exported", [
    ("module", {"PyInit_atelier"}),
    ("qddochandler", {"qd_doc_handler_enable_no_throw", "qd_doc_handler_configure_no_throw"}),
])
def test_shared_objects_export_only_their_entry_points(module_path, qddochandler_path, library, exported):
    path = module_path if library == "module" else qddochandler_path
    listing = subprocess.run(["nm", "-D", "--defined-only", str(path)],
                             capture_output=True, text=True, check=True).stdout
    assert {line.split()[-1] for line in listing.splitlines() if line.strip()} == exported
