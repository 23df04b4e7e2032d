#include "load_turn.hpp"

#include <pythread.h>

namespace {

// Touched only under the GIL, except `ended`, which waiters take and give back without it,
// so that they never hold it for longer than an instant.
struct {
    bool under_way = false;
    unsigned long loader = 0;
    PyThread_type_lock ended = nullptr;  // held by the loading thread for as long as it loads
} turn;

// Blocks with the GIL released until the loading thread gives its turn back.
// Signals are handled meanwhile, so an interrupt ends the wait.
int wait_for_the_load() noexcept
{
    PyLockStatus status;
    do {
        Py_BEGIN_ALLOW_THREADS
        status = PyThread_acquire_lock_timed(turn.ended, -1, 1);
        // Given back before the GIL is taken again: a next loader may be waiting for it
        // while holding the GIL.
        if (status == PY_LOCK_ACQUIRED) {
            PyThread_release_lock(turn.ended);
        }
        Py_END_ALLOW_THREADS
        if (status == PY_LOCK_INTR && PyErr_CheckSignals() < 0) {
            return -1;
        }
    } while (status != PY_LOCK_ACQUIRED);
    return 0;
}

}  // namespace

load_turn take_load_turn() noexcept
{
    if (!turn.ended && !(turn.ended = PyThread_allocate_lock())) {
        PyErr_NoMemory();
        return load_turn::failed;
    }
    const unsigned long caller = PyThread_get_thread_ident();
    if (!turn.under_way) {
        // Free, or held for an instant by a waiter on its way out.
        PyThread_acquire_lock(turn.ended, WAIT_LOCK);
        turn.under_way = true;
        turn.loader = caller;
        return load_turn::mine;
    }
    if (turn.loader == caller) {
        return load_turn::this_thread;
    }
    return wait_for_the_load() < 0 ? load_turn::failed : load_turn::waited;
}

void end_load_turn() noexcept
{
    turn.under_way = false;
    PyThread_release_lock(turn.ended);
}
