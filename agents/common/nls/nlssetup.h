// Set-up and clean-up of the national-language state (nlsglob.h): the string-function table, the
// repository record, the NLS mutex and the output callbacks. Above the message services it
// brings up and takes down; the front end calls nlsSetup at the start of main, before any thread
// starts, and nlsCleanup at the end.
#pragma once

#include "nlsglob.h"

// Clears the state, fills the string-function table, creates the repository record and the
// NLS mutex and copies the nine callbacks (null array: none). Returns the state.
NlsGlobals* nlsSetup(const nlsOutputCallback callbacks[NLS_NUM_SEVERITIES]);

// Releases the table, flushes the cache, frees the repository record and destroys the mutex.
// May run twice.
void nlsCleanup();
