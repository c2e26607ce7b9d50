/*
 * Looks up GL functions by name and hands out a pointer only if the current context's version or
 * extensions provide the function. GetGLProcAddress goes through a replaceable resolver; the
 * built-in one reads the context's features, checks the name against a sorted table and then asks
 * wglGetProcAddress. The features are cached in globals for one context at a time, without
 * locking, and are read again when another context is current.
 */
#include "Runtime/GfxDevice/OpenGL/GLES/GLProcResolver.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstring>

#include "External/WGL/WGL.h"

namespace
{
// Versions are written as major * 10 + minor, with 0 where the function is not core in that API.
// The extensions string is a space-separated list and must not be null; any one of its names is
// enough.
struct RegistryName
{
    const char* name;
    int desktopVersion;
    int esVersion;
    const char* extensions;
};
// Entries must be in strcmp order of name, or the binary search in IsGLNameAvailable would miss
// some.
const RegistryName kRegistryNames[] = {
#include "Runtime/GfxDevice/OpenGL/GLES/GLESRegistryNames.inc"
};

GLProcResolver gResolver = nullptr;

// Features of the context last asked about, read through the WGL layer.
HGLRC gFeaturesContext = nullptr;
GLContextFeaturesGLES gFeatures;

void ReadFeatures(GLContextFeaturesGLES& features)
{
    features = GLContextFeaturesGLES();
    typedef const GLubyte*(GLAPIENTRY * GetStringProc)(GLenum);
    typedef const GLubyte*(GLAPIENTRY * GetStringiProc)(GLenum, GLuint);
    typedef void(GLAPIENTRY * GetIntegervProc)(GLenum, GLint*);
    auto getString = reinterpret_cast<GetStringProc>(wglGetProcAddress("glGetString"));
    if (!getString)
        return;
    int major = 0, minor = 0;
    bool es = false;
    if (!ParseGLVersionString(reinterpret_cast<const char*>(getString(GL_VERSION)), major, minor, es))
        return;
    features.version = major * 10 + minor;
    features.es = es;
    if (features.version >= 30)
    {
        // From 3.0 on the names are fetched one by one, because core profiles reject
        // glGetString(GL_EXTENSIONS).
        auto getStringi = reinterpret_cast<GetStringiProc>(wglGetProcAddress("glGetStringi"));
        auto getIntegerv = reinterpret_cast<GetIntegervProc>(wglGetProcAddress("glGetIntegerv"));
        GLint count = 0;
        if (getStringi && getIntegerv)
            getIntegerv(GL_NUM_EXTENSIONS, &count);
        for (GLint i = 0; i < count; ++i)
            if (const GLubyte* name = getStringi(GL_EXTENSIONS, static_cast<GLuint>(i)))
                features.extensions.emplace_back(reinterpret_cast<const char*>(name));
    }
    else if (const GLubyte* list = getString(GL_EXTENSIONS))
    {
        const char* p = reinterpret_cast<const char*>(list);
        while (*p)
        {
            while (*p == ' ')
                ++p;
            const char* start = p;
            while (*p && *p != ' ')
                ++p;
            if (p > start)
                features.extensions.emplace_back(start, p);
        }
    }
    // HasExtension does a binary search and relies on this order.
    std::sort(features.extensions.begin(), features.extensions.end());
}
} // namespace

void SetGLProcResolver(GLProcResolver resolver) { gResolver = resolver; }
GLProcResolver GetGLProcResolver() { return gResolver ? gResolver : &ResolveGLProcReal; }

void* GetGLProcAddress(const char* name) { return GetGLProcResolver()(name); }

void ForgetGLProcContextFeatures()
{
    // The cache is matched by context handle alone, so a new context that gets the handle of a
    // deleted one would be given the old features unless they are forgotten first.
    gFeaturesContext = nullptr;
    gFeatures = GLContextFeaturesGLES();
}

void* ResolveGLProcReal(const char* name)
{
    HGLRC context = wglGetCurrentContext();
    if (!context)
        return nullptr;
    if (context != gFeaturesContext)
    {
        ReadFeatures(gFeatures);
        gFeaturesContext = context;
    }
    if (!IsGLNameAvailable(name, gFeatures))
        return nullptr;
    return reinterpret_cast<void*>(wglGetProcAddress(name));
}

bool ParseGLVersionString(const char* text, int& major, int& minor, bool& es)
{
    major = minor = 0;
    es = false;
    if (!text)
        return false;
    const char* p = text;
    static const char kESPrefix[] = "OpenGL ES ";
    if (std::strncmp(p, kESPrefix, sizeof(kESPrefix) - 1) == 0)
    {
        es = true;
        p += sizeof(kESPrefix) - 1;
        // "OpenGL ES-CM 1.1" and the like are not versions this device runs on.
    }
    if (*p < '0' || *p > '9')
    {
        es = false;
        return false;
    }
    int a = 0;
    // Stopping at 100 keeps a long run of digits from overflowing the int.
    while (*p >= '0' && *p <= '9' && a < 100)
        a = a * 10 + (*p++ - '0');
    if (*p != '.' || p[1] < '0' || p[1] > '9' || a >= 100)
    {
        es = false;
        return false;
    }
    ++p;
    int b = 0;
    while (*p >= '0' && *p <= '9' && b < 100)
        b = b * 10 + (*p++ - '0');
    // A minor of 10 or more is refused, since major * 10 + minor would turn 4.10 into 50, the same
    // as 5.0.
    if (b >= 10)
    {
        es = false;
        return false;
    }
    major = a;
    minor = b;
    return true;
}

bool ExtensionListContains(const char* list, std::string_view name)
{
    if (!list || name.empty())
        return false;
    const char* p = list;
    while (*p)
    {
        while (*p == ' ')
            ++p;
        const char* start = p;
        while (*p && *p != ' ')
            ++p;
        // Whole words are compared, so GL_EXT_texture is not found in a list that holds just
        // GL_EXT_texture_array.
        if (static_cast<size_t>(p - start) == name.size() && std::memcmp(start, name.data(), name.size()) == 0)
            return true;
    }
    return false;
}

bool GLContextFeaturesGLES::HasExtension(std::string_view name) const
{
    return std::binary_search(extensions.begin(), extensions.end(), name, [](std::string_view a, std::string_view b) { return a < b; });
}

bool IsGLNameAvailable(const char* name, const GLContextFeaturesGLES& features)
{
    if (!name || features.version == 0)
        return false;
    const RegistryName* begin = std::begin(kRegistryNames);
    const RegistryName* end = std::end(kRegistryNames);
    const RegistryName* found =
        std::lower_bound(begin, end, name, [](const RegistryName& entry, const char* n) { return std::strcmp(entry.name, n) < 0; });
    if (found == end || std::strcmp(found->name, name) != 0)
        return false;
    const int core = features.es ? found->esVersion : found->desktopVersion;
    // An entry with desktopVersion 43 passes on a 4.5 context, as 43 <= 45; on 3.3 it depends on
    // the extensions below.
    if (core != 0 && core <= features.version)
        return true;
    const char* p = found->extensions;
    while (*p)
    {
        const char* start = p;
        while (*p && *p != ' ')
            ++p;
        if (features.HasExtension(std::string_view(start, static_cast<size_t>(p - start))))
            return true;
        while (*p == ' ')
            ++p;
    }
    return false;
}
