// One library load at a time: overlapping first calls of enable_handler() from several
// threads would otherwise each load and enable. Only the load takes turns; the enable
// after it runs with no turn held.
#pragma once

#include <Python.h>

enum class load_turn {
    mine,           // load now, then call end_load_turn()
    waited,         // another thread's load ended while this one waited: look again
    this_thread,    // this thread's own load is under way (Python code it ran called back)
    failed,         // exception set
};

load_turn take_load_turn() noexcept;
void end_load_turn() noexcept;
