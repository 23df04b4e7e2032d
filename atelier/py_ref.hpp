// One owner type for strong references.
//
// Rules: a py_ref owns exactly one reference or none. `steal` adopts a new
// reference (a C-API result, which may be null with an exception set);
// `borrow` takes a reference of its own to a borrowed pointer. The destructor
// releases it, so every early return cleans up by itself. `release()` hands
// the reference back to the interpreter, e.g. as a function's result.
#pragma once

#include <Python.h>

#include <utility>

class py_ref {
public:
    py_ref() noexcept = default;
    py_ref(const py_ref &) = delete;
    py_ref &operator=(const py_ref &) = delete;
    py_ref(py_ref &&other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    py_ref &operator=(py_ref &&other) noexcept
    {
        py_ref gone(std::move(*this));
        object_ = std::exchange(other.object_, nullptr);
        return *this;
    }
    ~py_ref() { Py_XDECREF(object_); }

    static py_ref steal(PyObject *object) noexcept { return py_ref(object); }
    static py_ref borrow(PyObject *object) noexcept
    {
        Py_XINCREF(object);
        return py_ref(object);
    }

    PyObject *get() const noexcept { return object_; }
    PyObject *release() noexcept { return std::exchange(object_, nullptr); }
    void reset() noexcept { Py_CLEAR(object_); }
    explicit operator bool() const noexcept { return object_ != nullptr; }

private:
    explicit py_ref(PyObject *object) noexcept : object_(object) {}

    PyObject *object_ = nullptr;
};
