/*
 * Works out how much graphics memory the adapter has and which driver version runs it. A size
 * request first takes figures from the current GL context, or from a test hook when one is set,
 * and reduces them to one MiB value; a zero there leads on to the registry and then to a fixed
 * size. The version request packs the driver's dotted number into two words. Apart from the test
 * hook no state is kept, so each call queries again.
 */
#include "Runtime/GfxDevice/OpenGL/VideoMemory.h"

#include <GL/gl.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "External/WGL/WGL.h"
#include "Runtime/Core/Utilities/RegistryAccess.h"

namespace
{
constexpr uint64_t kMiB = 1048576;
// GL_NVX_gpu_memory_info, in KiB.
constexpr GLenum kGpuMemoryInfoDedicatedVidmem = 0x9047;

bool (*g_EGLAdapterMemorySource)(AdapterMemoryFigures&) = nullptr;

bool HasGLExtension(const char* name)
{
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    if (extensions != nullptr)
    {
        // Matches whole names: a hit counts when a space or an end of the string stands on both
        // sides, so a name that is merely the prefix of a longer extension is passed over and the
        // search resumes one character on.
        size_t length = std::strlen(name);
        for (const char* at = std::strstr(extensions, name); at != nullptr; at = std::strstr(at + 1, name))
            if ((at == extensions || at[-1] == ' ') && (at[length] == ' ' || at[length] == 0))
                return true;
        return false;
    }
    // Core contexts list extensions one by one.
    typedef const GLubyte* (*GetStringi)(GLenum, GLuint);
    auto getStringi = reinterpret_cast<GetStringi>(wglGetProcAddress("glGetStringi"));
    if (getStringi == nullptr)
        return false;
    GLint count = 0;
    glGetIntegerv(0x821D /* GL_NUM_EXTENSIONS */, &count);
    for (GLint i = 0; i < count; ++i)
    {
        const char* extension = reinterpret_cast<const char*>(getStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
        if (extension != nullptr && std::strcmp(extension, name) == 0)
            return true;
    }
    return false;
}
} // namespace

uint64_t VideoMemoryFromAdapterFigures(const AdapterMemoryFigures& figures)
{
    // Dedicated memory under 1 MiB divides down to 0 and counts as none. Below 512 MiB half the
    // shared memory is added: 256 MiB dedicated with 1024 MiB shared gives 256 + 512 = 768.
    uint64_t size = figures.dedicatedVideo / kMiB;
    if (size != 0 && figures.dedicatedVideo < 512 * kMiB)
        size += figures.sharedSystem / (2 * kMiB);
    if (size != 0)
        return size;
    if (figures.dedicatedSystem >= kMiB)
        return figures.dedicatedSystem / kMiB;
    if (figures.sharedSystem >= kMiB)
        return figures.sharedSystem / kMiB;
    return 0;
}

bool QueryEGLAdapterMemory(AdapterMemoryFigures& figures)
{
    if (wglGetCurrentContext() == nullptr || !HasGLExtension("GL_NVX_gpu_memory_info"))
        return false;
    GLint kib = 0;
    glGetIntegerv(kGpuMemoryInfoDedicatedVidmem, &kib);
    if (glGetError() != GL_NO_ERROR || kib <= 0)
        return false;
    figures = AdapterMemoryFigures{};
    // The driver answers in KiB; widening before the multiplication keeps 4 GiB (4194304 KiB) and
    // more from overflowing 32 bits.
    figures.dedicatedVideo = static_cast<uint64_t>(kib) * 1024;
    return true;
}

uint32_t QueryRegistryVideoMemory()
{
    for (int n = 0; n < 8; ++n)
    {
        char valueName[] = "\\Device\\Video0";
        valueName[sizeof(valueName) - 2] = static_cast<char>('0' + n);
        VelkaStr path = RegistryGetString("HARDWARE\\DEVICEMAP\\VIDEO", valueName, "");
        if (path.empty())
            continue;
        size_t at = path.find("CurrentControlSet");
        if (at == VelkaStr::npos)
            continue;
        VelkaStr driverKey = "SYSTEM\\";
        driverKey += path.substr(at);
        uint32_t bytes = RegistryGetDword(driverKey.c_str(), "HardwareInformation.MemorySize", 0);
        if (bytes == 0)
            continue;
        if (RegistryGetString(driverKey.c_str(), "InstalledDisplayDrivers", "") == "vga")
            continue;
        return static_cast<uint32_t>(bytes / kMiB);
    }
    return 0;
}

void SetEGLAdapterMemorySourceForTests(bool (*source)(AdapterMemoryFigures& figures)) { g_EGLAdapterMemorySource = source; }

uint64_t GetVideoMemorySizeMB(const char** source)
{
    AdapterMemoryFigures figures;
    bool found = g_EGLAdapterMemorySource != nullptr ? g_EGLAdapterMemorySource(figures) : QueryEGLAdapterMemory(figures);
    if (found)
    {
        // A source that answers with figures all under 1 MiB is treated like one that failed,
        // which keeps 0 from being returned.
        uint64_t size = VideoMemoryFromAdapterFigures(figures);
        if (size != 0)
        {
            if (source != nullptr)
                *source = "EGL";
            return size;
        }
    }
    if (uint32_t size = QueryRegistryVideoMemory())
    {
        if (source != nullptr)
            *source = "registry";
        return size;
    }
    if (source != nullptr)
        *source = "fallback";
    return kFallbackVideoMemoryMB;
}

bool ParseDriverVersionText(const char* versionText, uint32_t version[2])
{
    if (versionText == nullptr)
        return false;
    // Tokens that start with a digit: the first is the API version, the last
    // (when there is a second) the driver's.
    std::vector<std::string> numbers;
    const char* at = versionText;
    while (*at != 0)
    {
        while (*at == ' ')
            ++at;
        const char* start = at;
        while (*at != 0 && *at != ' ')
            ++at;
        if (at > start && *start >= '0' && *start <= '9')
            numbers.emplace_back(start, at);
    }
    if (numbers.size() < 2)
        return false;
    // Missing parts stay 0 and other text ends the parse: "9.17.10.4229" gives 9 << 16 | 17 and 10
    // << 16 | 4229, while "22.3.6-rc1" stops at the dash with 22, 3, 6, 0. The mask holds each
    // part to 16 bits, so none spills into its neighbour in the packed word.
    uint32_t parts[4] = {};
    const char* cursor = numbers.back().c_str();
    for (int i = 0; i < 4 && *cursor >= '0' && *cursor <= '9'; ++i)
    {
        char* end = nullptr;
        unsigned long value = std::strtoul(cursor, &end, 10);
        parts[i] = static_cast<uint32_t>(value & 0xFFFF);
        cursor = end;
        if (*cursor != '.')
            break;
        ++cursor;
    }
    if (parts[0] == 0 || parts[1] == 0)
        return false;
    version[0] = parts[0] << 16 | parts[1];
    version[1] = parts[2] << 16 | parts[3];
    return true;
}

bool GetDisplayDriverVersion(VelkaStr* driverKey, VelkaStr* driverNames, uint32_t version[2])
{
    if (wglGetCurrentContext() == nullptr)
        return false;
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const char* vendor = reinterpret_cast<const char*>(glGetString(GL_VENDOR));
    // Both names are written before the version is parsed, so they can be filled although the
    // function returns false.
    if (driverKey != nullptr)
        *driverKey = renderer != nullptr ? renderer : "";
    if (driverNames != nullptr)
        *driverNames = vendor != nullptr ? vendor : "";
    return ParseDriverVersionText(reinterpret_cast<const char*>(glGetString(GL_VERSION)), version);
}
