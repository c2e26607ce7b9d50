#pragma once
// Win32 layer: expansion of environment references in text.
// Real: "%NAME%" is replaced by the variable's value from the process
// environment; a name that is not set, and a "%" without a closing one, stay
// as written (as on Windows). Names compare exactly (Linux environments are
// case-sensitive).
//
// Threading: any thread; reads the environment with getenv, so not while
// another thread changes it. Errors: 0 for a null source.
#include "External/Win32/WinTypes.h"

// Writes the expansion and its terminating zero when it fits in size
// characters; always answers the characters the whole expansion needs,
// terminator included (so a result above size means "buffer too small" and
// nothing usable was written).
DWORD ExpandEnvironmentStringsA(LPCSTR source, LPSTR destination, DWORD size) noexcept;
