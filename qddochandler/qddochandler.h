/*
 * qddochandler: per-context document handlers and their settings.
 *
 * A handler is enabled inside a document context and then configured with
 * numbered settings. Handlers are opaque tokens: the library only looks them
 * up, never dereferences them, so forged or truncated values are refused.
 *
 * Every function returns a qd_status. On failure, when message_out is not
 * NULL, *message_out is set to a printable-ASCII message owned by the
 * library; the caller must not free it. It stays valid at least until the
 * next call into this library on the same thread. On success *message_out
 * is left untouched.
 *
 * All functions are safe to call from many threads at once, and no C++
 * exception ever leaves them.
 */
#ifndef QDDOCHANDLER_H
#define QDDOCHANDLER_H

#define QD_API __attribute__((visibility("default")))

#ifdef __cplusplus
#define QD_NOEXCEPT noexcept
extern "C" {
#else
#define QD_NOEXCEPT
#endif

typedef enum qd_status {
    QD_OK = 0,                     /* success */
    QD_ERR_NULL_CONTEXT = 1,       /* context was NULL */
    QD_ERR_NULL_OUT_PARAM = 2,     /* handler_out was NULL */
    QD_ERR_BAD_LOCALE = 3,         /* locale is not of the accepted form */
    QD_ERR_UNKNOWN_HANDLER = 4,    /* handler was not issued by this library */
    QD_ERR_UNKNOWN_SETTING = 5,    /* no setting has that number */
    QD_ERR_VALUE_OUT_OF_RANGE = 6, /* value outside the setting's range */
    QD_ERR_TOO_MANY_HANDLERS = 7,  /* handler limit reached for new contexts */
    QD_ERR_INTERNAL = 8            /* out of memory or unexpected failure */
} qd_status;

/* Setting numbers for qd_doc_handler_configure_no_throw.
 * Each handler holds its own values; the defaults apply when it is first
 * enabled. */

/* Refuse malformed documents instead of repairing them. 0..1, default 0. */
#define QD_SETTING_STRICT_PARSING 1
/* Deepest element nesting accepted. 1..1024, default 64. */
#define QD_SETTING_MAX_NESTING_DEPTH 2
/* Pages kept decoded in memory. 0..65536, default 256. */
#define QD_SETTING_PAGE_CACHE_PAGES 3
/* 0 silent, 1 errors, 2 warnings, 3 notes. 0..3, default 1. */
#define QD_SETTING_WARNING_LEVEL 4

/* Most handlers the library will ever issue (one per distinct context). */
#define QD_MAX_HANDLERS 4096

/*
 * Enables the handler of a document context and stores its token in
 * *handler_out.
 *
 * context      address of the caller's document context; used only as an
 *              identity, never dereferenced. Must not be NULL.
 * locale       NULL for the default "en", or a NUL-terminated string of
 *              2-3 ASCII letters, optionally followed by '-' or '_' and a
 *              region of 2 ASCII letters or 3 ASCII digits ("de", "de-CH",
 *              "es_419"). At most 16 bytes are read; an address that
 *              cannot be read is refused as malformed, never dereferenced
 *              into a fault.
 * handler_out  receives the handler token; written only on success.
 * message_out  may be NULL.
 *
 * Enabling again in the same context returns the same token, replaces its
 * locale and keeps its settings. Handlers are never released; enabling in a
 * new context once QD_MAX_HANDLERS exist fails with QD_ERR_TOO_MANY_HANDLERS.
 *
 * Errors, checked in this order: QD_ERR_NULL_CONTEXT, QD_ERR_NULL_OUT_PARAM,
 * QD_ERR_BAD_LOCALE, QD_ERR_TOO_MANY_HANDLERS, QD_ERR_INTERNAL.
 */
QD_API int qd_doc_handler_enable_no_throw(void *context, const char *locale,
                                          void **handler_out,
                                          char **message_out) QD_NOEXCEPT;

/*
 * Sets one setting of a handler to value.
 *
 * context      any non-NULL document context; it need not be the one the
 *              handler was enabled in, so worker threads may configure it.
 * handler      a token from qd_doc_handler_enable_no_throw. Tokens are
 *              always above 2^32, so one cut to 32 bits is refused.
 * name         one of the QD_SETTING_* numbers.
 * value        must lie within that setting's range.
 * message_out  may be NULL.
 *
 * Errors, checked in this order: QD_ERR_NULL_CONTEXT, QD_ERR_UNKNOWN_HANDLER,
 * QD_ERR_UNKNOWN_SETTING, QD_ERR_VALUE_OUT_OF_RANGE, QD_ERR_INTERNAL.
 */
QD_API int qd_doc_handler_configure_no_throw(void *context, void *handler,
                                             int name, int value,
                                             char **message_out) QD_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif /* QDDOCHANDLER_H */
