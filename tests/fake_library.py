"""A stand-in for the loaded qddochandler library that records each native call."""

import ctypes
from typing import NamedTuple

CARG_TYPE = type(ctypes.byref(ctypes.c_int()))


class NativeCall(NamedTuple):
    args: tuple
    cells: tuple  # (type, value at entry) of each cell passed by reference


def referenced_cells(args):
    return tuple(arg._obj for arg in args if type(arg) is CARG_TYPE)


class FakeLibrary:
    """Answers every native call with `status`, writing `address` and `message` to the out-cells."""

    def __init__(self, status=0, address=None, message=None):
        self.status = status
        self.address = address
        self.message = message
        self.enable_calls = []
        self.configure_calls = []

    def _record(self, calls, args):
        cells = referenced_cells(args)
        calls.append(NativeCall(args, tuple((type(cell), cell.value) for cell in cells)))
        return cells

    def qd_doc_handler_enable_no_throw(self, *args):
        cells = self._record(self.enable_calls, args)
        if self.address is not None:
            cells[0].value = self.address
        if self.message is not None:
            cells[-1].value = self.message
        return self.status

    def qd_doc_handler_configure_no_throw(self, *args):
        cells = self._record(self.configure_calls, args)
        if self.message is not None:
            cells[-1].value = self.message
        return self.status
