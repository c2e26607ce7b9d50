/*
 * Fills the global table of GL function pointers and lets it be walked by index. The struct, the
 * name array and the loader's output all follow the order of the entry-point list, core functions
 * first, so one index means the same function in all three. LoadGLLegacyDispatch collects the
 * loader's pointers in a local array and copies them into gGL entry by entry.
 */
#include "Runtime/GfxDevice/OpenGL/GL/GLLegacyDispatch.h"

#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"

GLLegacyDispatch gGL;

// GLLegacyLoader.cpp: the loader's own header lives only there.
int InitializeGLLegacyLoader(void** values, int count);

namespace
{
#define VELKA_GL_LEGACY_NAME(name, ret, params, args, kinds) #name,
// Built from the same two lists, in the same order, as the members of GLLegacyDispatch. Swapping
// the lists in only one place would pair names with the wrong functions, and the size check below
// would not notice, since it compares only the total.
const char* const kGLLegacyNames[] = {VELKA_GL_LEGACY_CORE(VELKA_GL_LEGACY_NAME) VELKA_GL_LEGACY_LOADED(VELKA_GL_LEGACY_NAME)};
#undef VELKA_GL_LEGACY_NAME
constexpr int kGLLegacyCount = static_cast<int>(sizeof(kGLLegacyNames) / sizeof(kGLLegacyNames[0]));
// The entry accessors treat the struct as a plain array of pointers. This stops the build if a
// member outside the lists or padding makes the two differ in size.
static_assert(sizeof(GLLegacyDispatch) == kGLLegacyCount * sizeof(void*));

bool gGLLegacyLoaderLogged = false;
} // namespace

int GetGLLegacyDispatchCount() { return kGLLegacyCount; }

// An index outside the table gives null, so a caller may loop until null. The two entry accessors
// below make no such check and need an index from 0 to the count less one.
const char* GetGLLegacyDispatchName(int index) { return index >= 0 && index < kGLLegacyCount ? kGLLegacyNames[index] : nullptr; }

// The table is nothing but function pointers in list order.
void* GetGLLegacyDispatchEntry(const GLLegacyDispatch& table, int index)
{
    // The bytes are copied because each member has its own function type; reading it through a
    // void* lvalue would break the aliasing rules.
    void* function = nullptr;
    std::memcpy(&function, reinterpret_cast<const char*>(&table) + static_cast<size_t>(index) * sizeof(void*), sizeof(void*));
    return function;
}

void SetGLLegacyDispatchEntry(GLLegacyDispatch& table, int index, void* function)
{
    std::memcpy(reinterpret_cast<char*>(&table) + static_cast<size_t>(index) * sizeof(void*), &function, sizeof(void*));
}

// Every entry is overwritten, whatever the result, so functions put into gGL earlier, such as a
// test's, are replaced. The result does not tell whether a given function exists; the entry itself
// does.
int LoadGLLegacyDispatch()
{
    // Starts as all null, so an entry the loader leaves unwritten ends up null in the table
    // instead of holding a stray address.
    void* values[kGLLegacyCount] = {};
    const int result = InitializeGLLegacyLoader(values, kGLLegacyCount);
    for (int i = 0; i < kGLLegacyCount; ++i)
        SetGLLegacyDispatchEntry(gGL, i, values[i]);
    if (!gGLLegacyLoaderLogged)
    {
        gGLLegacyLoaderLogged = true;
        printf_console("GL: entry-point loader initialised (result %d)\n", result);
    }
    return result;
}
