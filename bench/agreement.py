"""Before any timing: the baseline and the floors give what atelier gives, failures alike."""

import ctypes

import bridges
from timed import ATELIER, FLOOR, PLAIN, measured, rows


def _run(statement, names):
    namespace = dict(names)
    exec(statement, namespace)
    return namespace["result"]


def _shown(result):
    """A result as compared: exact type, and the value or the exception's arguments."""
    if isinstance(result, BaseException):
        return f"{type(result).__module__}.{type(result).__qualname__}{result.args!r}"
    if isinstance(result, ctypes.c_void_p):
        return f"{type(result).__qualname__}({result.value!r})"
    return repr(result)


def _outcomes(vellum, path, handler):
    bridges.use_vellum(bridges.VELLUMS[vellum])
    outcomes = {}
    for measure in measured(path):
        if measure == FLOOR:
            names = bridges.floor_names(bridges.VELLUMS[vellum], handler)
            outcomes[measure] = _shown(_run(path.floor, names))
        else:
            names = bridges.bridge_names(bridges.BRIDGES[measure], handler)
            outcomes[measure] = _shown(_run(path.call, names))
    return outcomes


def _refused_enable_texts():
    return {
        label: _shown(_run("try:\n    result = enable(b'!')\nexcept Exception as error:\n    result = error",
                           bridges.bridge_names(bridge, None)))
        for label, bridge in bridges.BRIDGES.items()
    }


def mismatches(handler):
    """Descriptions of every disagreement; empty when all agree."""
    found = []
    for vellum, path in rows():
        outcomes = _outcomes(vellum, path, handler)
        if len(set(outcomes.values())) != 1:
            found.append(f"{vellum} vellum, {path.label}: {outcomes}")
        refused = outcomes[ATELIER].startswith("builtins.Exception(")
        if refused != path.refused:
            found.append(f"{vellum} vellum, {path.label}: expected {'a' if path.refused else 'no'} "
                         f"failure, got {outcomes[ATELIER]}")
    texts = _refused_enable_texts()
    if len(set(texts.values())) != 1 or not texts[PLAIN].startswith("builtins.Exception("):
        found.append(f"refused enable: {texts}")
    bridges.use_vellum(bridges.VELLUMS["stand-in"])
    return found
