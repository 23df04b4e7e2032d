/* Runs the Python code in argv[1] in one runtime, finalises it, and runs it again in a
 * second one, as an embedding program that restarts the interpreter does. */
#include <Python.h>

int main(int argc, char **argv)
{
    if (argc != 2) {
        return 64;
    }
    for (int runtime = 1; runtime <= 2; ++runtime) {
        Py_Initialize();
        const int failed = PyRun_SimpleString(argv[1]);
        if (Py_FinalizeEx() < 0 || failed) {
            return runtime;
        }
    }
    return 0;
}
