// The module's own state: its handle, the reference count of Pavo_InitMedia / Pavo_ExitMedia,
// and what loading creates (the PENTA library's lock, the "MUTEX_DECODER" handles).
#ifndef PAVO_INTERFACE_MODULE_H
#define PAVO_INTERFACE_MODULE_H

#include "common/win32.h"

// Run by DllMain at load and unload (tests call them themselves).
void ModuleAttach(HINSTANCE hModule);
void ModuleDetach();

// The module's own handle (for finding files beside it); null before ModuleAttach.
HINSTANCE ModuleHandle();

// The module reference count (0 at load).
int ModuleRefCount();

// The process-wide critical section around every call into the PENTA decoder library.
extern CRITICAL_SECTION g_csPenta;

#endif
