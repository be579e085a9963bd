#pragma once

// The boundary between the program and its GTK dialog module (kavri-gtk-dialogs.so). The program
// starts without GTK and loads the module when the first dialog is asked for, so only C types
// cross: no GTK header on this side, no C++ object across the boundary.

#ifdef __cplusplus
extern "C" {
#endif

// Raised whenever a field below changes meaning; the program refuses a module of another version.
#define KAVRI_GTK_DIALOGS_ABI 2

enum KavriDialogKind {
    KAVRI_PICK_FOLDER = 0,
    KAVRI_PICK_FILE = 1,
    // Several existing files, with a filter for certificate files and one for all files.
    KAVRI_PICK_CERTIFICATES = 2,
};

// Receives one picked path (a file name in the file system's encoding) during `run`.
typedef void (*KavriPathSink)(void* context, const char* path);

// Told the dialog's accessible object (GTK's AtkObject of its window) once the dialog is made
// (`open` 1) and before it goes (`open` 0), so that the program can show it to screen readers as
// one of its own windows.
typedef void (*KavriDialogShown)(void* context, void* accessible, int open);

struct KavriGtkDialogs {
    int abi;
    // Opens a dialog of `kind` starting in `start` (empty or null: where GTK chooses) and blocks
    // until it is closed. Returns the number of paths passed to `sink`, 0 when cancelled, -1
    // when GTK cannot start (no display). `shown` may be null.
    int (*run)(int kind, const char* start, KavriPathSink sink, KavriDialogShown shown,
               void* context);
};

// The one exported symbol of the module.
#define KAVRI_GTK_DIALOGS_ENTRY "kavri_gtk_dialogs"
typedef const struct KavriGtkDialogs* (*KavriGtkDialogsEntry)(void);

#ifdef __cplusplus
}
#endif
