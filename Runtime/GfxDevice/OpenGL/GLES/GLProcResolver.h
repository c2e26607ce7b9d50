#pragma once
// Resolving GL entry points by name for the GLES/core device. The resolver
// in force is the real one unless a test installs its own. The real one asks
// the WGL layer's wglGetProcAddress, which on a dispatching GL library hands
// out a stub for any "gl..." name; so it first checks the name against the
// context's version and advertised extensions (GL registry data) and answers
// null for a name that is neither core in that version nor part of an
// advertised extension. Names of no version and no extension (misspellings,
// made-up names) are never resolved.
//
// Threading: main thread only; the current context must be the one asked
// about. Ownership: none. Errors: unknown names answer null.
#include <string>
#include <string_view>
#include <vector>

typedef void* (*GLProcResolver)(const char* name);

// Null puts the real resolver back.
void SetGLProcResolver(GLProcResolver resolver);
GLProcResolver GetGLProcResolver();
void* GetGLProcAddress(const char* name);
void* ResolveGLProcReal(const char* name);
// The real resolver keeps the current context's version and extensions; a
// loader calls this first, since a deleted context's handle may come back
// for a new context of another kind.
void ForgetGLProcContextFeatures();

// "4.5 (Core Profile) Mesa 22.3.6" or "OpenGL ES 3.2 Mesa ...": major and
// minor version and whether it is ES. False (outputs 0) for anything else.
bool ParseGLVersionString(const char* text, int& major, int& minor, bool& es);
// Whole-name search in a blank-separated list (null or empty: false).
bool ExtensionListContains(const char* list, std::string_view name);

struct GLContextFeaturesGLES
{
    int version = 0; // major * 10 + minor
    bool es = false;
    std::vector<std::string> extensions; // sorted
    bool HasExtension(std::string_view name) const;
};
// True when the registry lists the name as core in the features' API at or
// below its version, or as part of one of its extensions.
bool IsGLNameAvailable(const char* name, const GLContextFeaturesGLES& features);
