// The loader's header replaces the GL names with macros over its pointers,
// so it stays in this file, which the unity build leaves on its own.
#include <GL/glew.h>

#include "Runtime/GfxDevice/OpenGL/GL/GLLegacyEntryPointList.h"

int InitializeGLLegacyLoader(void** values, int count);

namespace
{
bool gGLLegacyLoaderInitialised = false;
int gGLLegacyLoaderResult = 0;
} // namespace

int InitializeGLLegacyLoader(void** values, int count)
{
    if (!gGLLegacyLoaderInitialised)
    {
        gGLLegacyLoaderInitialised = true;
        glewExperimental = GL_TRUE;
        gGLLegacyLoaderResult = static_cast<int>(glewInit());
    }
    int i = 0;
#define VELKA_GL_LEGACY_VALUE(name, ret, params, args, kinds) \
    if (i < count)                                            \
        values[i] = reinterpret_cast<void*>(name);            \
    ++i;
    VELKA_GL_LEGACY_CORE(VELKA_GL_LEGACY_VALUE)
    VELKA_GL_LEGACY_LOADED(VELKA_GL_LEGACY_VALUE)
#undef VELKA_GL_LEGACY_VALUE
    return gGLLegacyLoaderResult;
}
