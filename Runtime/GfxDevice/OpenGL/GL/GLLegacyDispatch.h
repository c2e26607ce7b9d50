#pragma once
// The one seam through which the legacy OpenGL device reaches GL: a table of
// the OpenGL 1.1 functions of the system library and the loader's pointers
// for everything newer. LoadGLLegacyDispatch fills it once a context is
// current; tests put a recording table in its place.
//
// Threading: main thread (the device's). Ownership: the table is a process
// global; a null entry means the driver does not have the function.
#include <GL/gl.h>
#include <GL/glext.h>

#include "Runtime/GfxDevice/OpenGL/GL/GLLegacyEntryPointList.h"

struct GLLegacyDispatch
{
#define VELKA_GL_LEGACY_SLOT(name, ret, params, args, kinds) ret(GLAPIENTRY* name) params = nullptr;
    VELKA_GL_LEGACY_CORE(VELKA_GL_LEGACY_SLOT)
    VELKA_GL_LEGACY_LOADED(VELKA_GL_LEGACY_SLOT)
#undef VELKA_GL_LEGACY_SLOT
};

extern GLLegacyDispatch gGL;

// Experimental mode on, the loader initialised on its first call only (later
// calls refill the table from its pointers); answers the loader's result,
// logged once on the first call (4 on an EGL context: the loader looks for a
// GLX display after filling the pointers, which is expected and ignored).
int LoadGLLegacyDispatch();
// The number of entries of the table, and each one's name, in table order.
int GetGLLegacyDispatchCount();
const char* GetGLLegacyDispatchName(int index);
// Entry i of the table as an untyped pointer, and a setter, for the tests' recorder.
void* GetGLLegacyDispatchEntry(const GLLegacyDispatch& table, int index);
void SetGLLegacyDispatchEntry(GLLegacyDispatch& table, int index, void* function);
