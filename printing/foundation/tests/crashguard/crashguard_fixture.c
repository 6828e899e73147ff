/* A stand-in crashguard for the binding tests. It notes in the file named by
 * $CRASHGUARD_FIXTURE_LOG that it was loaded (with its FIXTURE_NAME) and each call of the two
 * entries the suite makes. Built once with all nine entries and once without one of them. */
#include <stdio.h>
#include <stdlib.h>

#define ENTRY __attribute__((visibility("default")))

static void note(const char* what) {
    const char* path = getenv("CRASHGUARD_FIXTURE_LOG");
    if (path == NULL) return;
    FILE* log = fopen(path, "a");
    if (log == NULL) return;
    fprintf(log, "%s %s\n", FIXTURE_NAME, what);
    fclose(log);
}

__attribute__((constructor)) static void loaded(void) { note("loaded"); }

ENTRY int _RCV_ProcessWndProcException(void* exception, const void* msg, void** holder) {
    (void)msg;
    note(holder != NULL && *holder == exception ? "wndproc" : "wndproc-bad-holder");
    return 1;
}
ENTRY int _RCV_InitThreadHandler(void) {
    note("init-thread");
    return 1;
}
ENTRY int _RCV_Initialize(void) { return 1; }
ENTRY int _RCV_InitHandler(void) { return 1; }
ENTRY int _RCV_UnInitHandler(void) { return 1; }
ENTRY int _RCV_ExceptionHandler(void) { return 1; }
ENTRY int _RCV_SetNotificationProc(void) { return 1; }
ENTRY int _RCV_SetThresholdTime(void) { return 1; }
#ifndef OMIT_SAFE_LOAD_LIB
ENTRY int _RCV_SafeLoadLib(void) { return 1; }
#endif
