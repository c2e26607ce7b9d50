#pragma once
// Calling convention of every function a native plug-in calls or is called
// through. The convention is callee-cleans on 32-bit x86; x86_64 has a
// single C convention, which the plug-in tables use.
#if defined(__i386__)
#define VELKA_INTERFACE_API __attribute__((stdcall))
#else
#define VELKA_INTERFACE_API
#endif
