/* A handler library for the tests: answers with what the test scripted and
 * records the arguments that reached it. Built by the tests, never installed. */
#include <stdint.h>
#include <string.h>

static int scripted_status;
static void *scripted_handler;
static const char *scripted_message;
static char message_copy[256];

static void *seen_context;
static void *seen_handler;
static int seen_name, seen_value;
static char seen_locale[64];
static int seen_locale_null;

/* Sets the answer for both entry points until the next call. The text is copied, so the test may
   release its own string afterwards; a null message makes the entry points leave the message cell
   alone. */
void scripted_answer(int status, void *handler, const char *message)
{
    scripted_status = status;
    scripted_handler = handler;
    scripted_message = NULL;
    if (message) {
        /* Copies at most 255 bytes, so the last byte of the static buffer stays zero and ends the
           text. */
        strncpy(message_copy, message, sizeof message_copy - 1);
        scripted_message = message_copy;
    }
}

void *scripted_seen_context(void) { return seen_context; }
void *scripted_seen_handler(void) { return seen_handler; }
int scripted_seen_name(void) { return seen_name; }
int scripted_seen_value(void) { return seen_value; }
const char *scripted_seen_locale(void) { return seen_locale_null ? NULL : seen_locale; }

int qd_doc_handler_enable_no_throw(void *context, const char *locale, void **handler_out,
                                   char **message_out)
{
    seen_context = context;
    /* Kept apart from the text, because a null locale leaves the previous one in seen_locale. */
    seen_locale_null = locale == NULL;
    if (locale) {
        strncpy(seen_locale, locale, sizeof seen_locale - 1);
    }
    /* Depends on the script and not on the status, so a test can also pair a failure with a
       handler or success with none. */
    if (scripted_handler) {
        *handler_out = scripted_handler;
    }
    if (scripted_message) {
        *message_out = (char *)scripted_message;
    }
    return scripted_status;
}

int qd_doc_handler_configure_no_throw(void *context, void *handler, int name, int value,
                                      char **message_out)
{
    seen_context = context;
    seen_handler = handler;
    seen_name = name;
    seen_value = value;
    if (scripted_message) {
        *message_out = (char *)scripted_message;
    }
    return scripted_status;
}
