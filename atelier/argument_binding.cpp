#include "handler_bridge.hpp"

#include <algorithm>

namespace {

Py_ssize_t parameter_index(std::initializer_list<PyObject *> parameters, PyObject *keyword) noexcept
{
    Py_ssize_t index = 0;
    for (PyObject *parameter : parameters) {
        // Interned names match by pointer; an equal string that is a separate object still matches
        // by its text.
        if (parameter == keyword
            || (PyUnicode_Check(keyword) && PyUnicode_Compare(parameter, keyword) == 0)) {
            return index;
        }
        ++index;
    }
    return -1;
}

}  // namespace

int bind_arguments(const char *function, std::initializer_list<PyObject *> parameters,
                   PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames,
                   PyObject **bound) noexcept
{
    const Py_ssize_t count = static_cast<Py_ssize_t>(parameters.size());
    if (nargs == count && !kwnames) {
        std::copy_n(args, count, bound);
        return 0;
    }
    if (nargs > count) {
        PyErr_Format(PyExc_TypeError, "%s() takes %zd positional argument%s but %zd %s given",
                     function, count, count == 1 ? "" : "s", nargs, nargs == 1 ? "was" : "were");
        return -1;
    }
    for (Py_ssize_t i = 0; i < count; ++i) {
        // Null marks a slot as unfilled, which both the duplicate check and the final pass rely
        // on.
        bound[i] = i < nargs ? args[i] : nullptr;
    }
    const Py_ssize_t keywords = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
    for (Py_ssize_t k = 0; k < keywords; ++k) {
        PyObject *keyword = PyTuple_GET_ITEM(kwnames, k);
        const Py_ssize_t index = parameter_index(parameters, keyword);
        if (index < 0) {
            PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%S'",
                         function, keyword);
            return -1;
        }
        if (bound[index]) {
            PyErr_Format(PyExc_TypeError, "%s() got multiple values for argument '%S'",
                         function, keyword);
            return -1;
        }
        // Keyword values follow the positional ones in args. With parameters (handler, name,
        // value), nargs 1 and kwnames ("value", "name"), args[1] goes to slot 2 and args[2] to
        // slot 1.
        bound[index] = args[nargs + k];
    }
    Py_ssize_t index = 0;
    for (PyObject *parameter : parameters) {
        if (!bound[index]) {
            PyErr_Format(PyExc_TypeError, "%s() missing required argument '%U' (pos %zd)",
                         function, parameter, index + 1);
            return -1;
        }
        ++index;
    }
    return 0;
}

int refuse_arguments(const char *function, Py_ssize_t nargs) noexcept
{
    if (nargs == 0) {
        return 0;
    }
    PyErr_Format(PyExc_TypeError, "%s() takes no arguments (%zd given)", function, nargs);
    return -1;
}
