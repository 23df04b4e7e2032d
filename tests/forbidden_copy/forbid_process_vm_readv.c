/* Preloaded by the tests: a system that forbids copying from a process's own memory.
 * Sandboxes differ in how they refuse, so the errno comes from FORBIDDEN_COPY_ERRNO
 * (EPERM when unset). */
#include <errno.h>
#include <stdlib.h>
#include <sys/types.h>
#include <sys/uio.h>

ssize_t process_vm_readv(pid_t pid, const struct iovec *local, unsigned long local_count,
                         const struct iovec *remote, unsigned long remote_count,
                         unsigned long flags)
{
    (void)pid; (void)local; (void)local_count; (void)remote; (void)remote_count; (void)flags;
    const char *chosen = getenv("FORBIDDEN_COPY_ERRNO");
    errno = chosen != NULL ? atoi(chosen) : EPERM;
    return -1;
}
