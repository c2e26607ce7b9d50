#pragma once
// Win32 layer: modules loaded by name.
// Real: LoadLibraryA/GetProcAddress/FreeLibrary over a table of modules that
// layers of our own register (the name compared ignoring case, with or
// without ".dll"); a module counts its loads and is loaded while it has any.
// Fake: no file is ever loaded; a name no layer registered is not found.
//
// Threading: any thread. Errors: null or FALSE with the last error set
// (ERROR_MOD_NOT_FOUND, ERROR_PROC_NOT_FOUND, ERROR_INVALID_HANDLE).
#include "External/Win32/WinTypes.h"

#ifndef ERROR_MOD_NOT_FOUND
#define ERROR_MOD_NOT_FOUND 126L
#endif
#ifndef ERROR_PROC_NOT_FOUND
#define ERROR_PROC_NOT_FOUND 127L
#endif

typedef void (*FARPROC)();

struct Win32ModuleExport
{
    const char* name;
    FARPROC proc;
};

// The exports array must outlive the registration; registering a name again
// replaces its exports.
void Win32RegisterModule(const char* name, const Win32ModuleExport* exports, int count) noexcept;
HMODULE LoadLibraryA(LPCSTR name) noexcept;
BOOL FreeLibrary(HMODULE module) noexcept;

// Tests: a withheld module is not found; an export withheld answers null.
void Win32TestWithholdModule(const char* name, bool withhold) noexcept;
void Win32TestWithholdExport(const char* module, const char* name, bool withhold) noexcept;
int Win32TestModuleLoadCount(const char* name) noexcept;

namespace win32
{
// GetProcAddress's lookup in the registered modules; null when not one.
bool LookupRegisteredProc(HMODULE module, LPCSTR name, FARPROC& proc) noexcept;
} // namespace win32
