/*
 * Fills a GraphicsCaps from what the OpenGL driver reports and hooks up the driver's debug
 * messages. Detection reads the version and identity strings first, corrects a version known to be
 * wrong, then turns extension names, integer limits and the corrected version into capability
 * fields. Driver workarounds run near the end, because they take away or raise values that
 * detection has just written. The GL queries need a current context; a missing string becomes
 * empty text. Debug output is set up separately and ends in a callback that prints each message.
 */
#include "Runtime/GfxDevice/OpenGL/GL/GfxDeviceGL.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/OpenGL/VideoMemory.h"

namespace
{
// glGetString returns null without a current context. Turning that into "" lets callers pass the
// result to strstr, to %s or to a string without a check of their own.
const char* GLStringOrEmpty(GLenum name)
{
    const GLubyte* text = gGL.glGetString ? gGL.glGetString(name) : nullptr;
    return text ? reinterpret_cast<const char*>(text) : "";
}

int GLIntegerLegacy(GLenum pname)
{
    // An enum the driver does not know raises a GL error and writes nothing, so the 0 set here
    // becomes the answer for an unsupported query.
    GLint value = 0;
    gGL.glGetIntegerv(pname, &value);
    return value;
}

bool GraphicsWorkaroundsDisabled()
{
    const char* value = std::getenv("VELKA_DISABLE_GRAPHICS_DRIVER_WORKAROUNDS");
    // Only "yes", in any letter case, counts; an unset variable, "1" or "true" leaves the
    // workarounds on.
    return value != nullptr && strcasecmp(value, "yes") == 0;
}

bool Contains(const char* text, const char* word) { return std::strstr(text, word) != nullptr; }
} // namespace

// Needs a context that still answers GL_EXTENSIONS as one string. A core profile context returns
// null there, and a non-empty name then counts as absent.
bool HasGLExtension(const char* name) { return name != nullptr && std::strstr(GLStringOrEmpty(GL_EXTENSIONS), name) != nullptr; }

void GetPrimaryDisplayPciIds(int& vendorID, int& deviceID)
{
    // No display-device enumeration with PCI texts on this platform: unknown.
    vendorID = 0;
    deviceID = 0;
}

// The extension alone is not enough: the driver's list of compressed formats must hold DXT1, DXT3
// and DXT5 together. A driver that lists only DXT1 and DXT5 gets false.
bool HasS3TCFormats()
{
    if (!HasGLExtension("GL_EXT_texture_compression_s3tc"))
        return false;
    const int count = GLIntegerLegacy(GL_NUM_COMPRESSED_TEXTURE_FORMATS);
    // The count sizes a temporary array, so a zero, negative or implausibly large answer ends
    // here, before anything is allocated.
    if (count <= 0 || count > 4096)
        return false;
    dynamic_array<GLint> formats(static_cast<size_t>(count), 0, kMemTempAlloc);
    gGL.glGetIntegerv(GL_COMPRESSED_TEXTURE_FORMATS, formats.data());
    bool dxt1 = false, dxt3 = false, dxt5 = false;
    for (GLint f : formats)
    {
        dxt1 |= f == GL_COMPRESSED_RGB_S3TC_DXT1_EXT;
        dxt3 |= f == GL_COMPRESSED_RGBA_S3TC_DXT3_EXT;
        dxt5 |= f == GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
    }
    return dxt1 && dxt3 && dxt5;
}

// Reads the leading digits as major and a single digit after the dot as minor: "4.6.0" gives 4 and
// 6, "3.10" gives 3 and 1. Null, empty text or text that starts with a letter gives 0 and 0.
void ParseGLVersion(const char* text, int& major, int& minor)
{
    major = 0;
    minor = 0;
    const char* p = text;
    while (p && *p >= '0' && *p <= '9')
        major = major * 10 + (*p++ - '0');
    if (p && *p == '.' && p[1] >= '0' && p[1] <= '9')
        minor = p[1] - '0';
}

// Needs vendorString and rendererString filled in beforehand. Only the three numbers passed by
// reference change: a matching SiS renderer that claims 20 or more comes out as 11, 1 and 1.
void ApplyGLVersionWorkaround(GraphicsCaps& caps, int& versionTimesTen, int& major, int& minor)
{
    if (GraphicsWorkaroundsDisabled())
    {
        printf_console("GL: disabling graphics workarounds\n");
        return;
    }
    if (std::strncmp(caps.vendorString.c_str(), "SiS", 3) != 0)
        return;
    const char* renderer = caps.rendererString.c_str();
    if ((Contains(renderer, "Compatible VGA") || Contains(renderer, "630/730")) && versionTimesTen >= 20)
    {
        printf_console("GL: Wrong GL version reported, treating as GL 1.1\n");
        versionTimesTen = 11;
        major = 1;
        minor = 1;
    }
}

// The first four flags are cleared before the early return, so with workarounds disabled
// CreateRenderColorSurface makes no dummy colour buffer. The lower limit on video memory is
// skipped in that case too.
void ApplyGLDriverWorkarounds(GraphicsCaps& caps)
{
    caps.glFlag0 = caps.glFlag1 = caps.glFlag2 = caps.glFlag3 = false;
    if (GraphicsWorkaroundsDisabled())
    {
        printf_console("GL: disabling graphics workarounds\n");
        return;
    }
    // A depth-only target gets a dummy colour buffer.
    caps.glFlag0 = true;
    caps.glFlag4 = true;
    // Covers Intel at version 3.0 or lower. The renderers named below lose render to texture
    // altogether; the others lose only depth render textures, cubemap rendering and automatic
    // mipmaps.
    if (caps.legacyGL.isIntel && caps.legacyGL.glVersion <= 30)
    {
        const char* renderer = caps.rendererString.c_str();
        if ((Contains(renderer, "965/963") || Contains(renderer, "Broadwater")) && caps.hasRenderToTexture)
        {
            printf_console("GL: Disabling render to texture on Intel card (buggy)\n");
            caps.hasRenderToTexture = false;
            caps.hasRenderToCubemap = false;
            caps.hasAutoMipMapGeneration = false;
            // Clears each format flag and drops to one target, so the detailed answers agree with
            // hasRenderToTexture being false.
            for (bool& supported : caps.supportsRenderTextureFormat)
                supported = false;
            caps.maxMRTs = 1;
        }
        printf_console("GL: disabling shadows on Intel 9xx (buggy)\n");
        caps.supportsRenderTextureFormat[kRTFormatDepth] = false;
        caps.hasRenderToCubemap = false;
        caps.hasAutoMipMapGeneration = false;
    }
    printf_console("GL: Detected %.0f MB VRAM\n", caps.videoMemoryMB);
    // A reading of 16 or 0 becomes 32, while 32 and above stay as detected.
    if (caps.videoMemoryMB < 32.0f)
    {
        printf_console("GL: VRAM amount suspiciously low (less than 32MB for fragment program card)\n");
        caps.videoMemoryMB = 32.0f;
    }
}

void DetectGLCaps(GraphicsCaps& caps)
{
    // 1.
    const char* versionText = GLStringOrEmpty(GL_VERSION);
    int major = 0, minor = 0;
    ParseGLVersion(versionText, major, minor);
    // "2.1" becomes 21, the form that the later comparisons use: > 13 means 1.4 or newer, > 29
    // means 3.0 or newer.
    int version = major * 10 + minor % 10;
    caps.legacyGL.glVersion = version;
    // 2.
    caps.rendererString = GLStringOrEmpty(GL_RENDERER);
    caps.vendorString = GLStringOrEmpty(GL_VENDOR);
    // Both pointers refer into the caps strings and are used down to the console output, so
    // neither string may be reassigned in between.
    const char* vendor = caps.vendorString.c_str();
    const char* renderer = caps.rendererString.c_str();
    GraphicsCapsLegacyGL& gl = caps.legacyGL;
    gl.isNVIDIA = Contains(vendor, "NVIDIA") || Contains(vendor, "Nvidia");
    gl.isATI = Contains(vendor, "ATI") || Contains(vendor, "Advanced Micro Devices") || Contains(vendor, "X.Org R300 Project");
    // The renderer text is searched as well, so an Intel chip behind a driver with another vendor
    // name is still recognised.
    gl.isIntel = Contains(vendor, "INTEL") || Contains(vendor, "Intel") || Contains(renderer, "Intel");
    gl.isNotATI = !gl.isATI;
    // 3.
    ApplyGLVersionWorkaround(caps, version, major, minor);
    // Stored a second time because the first store holds the uncorrected number. The tests on
    // version below work with the corrected one.
    gl.glVersion = version;
    // 4. Bounded: the version text is the driver's.
    char deviceVersion[200];
    // The numbers are the corrected ones, while the brackets keep the driver's own text, cut to
    // whatever fits in the buffer.
    std::snprintf(deviceVersion, sizeof(deviceVersion), "OpenGL %d.%d [%s]", major, minor, versionText);
    caps.fixedVersionString = deviceVersion;
    // 5.
    GetPrimaryDisplayPciIds(caps.vendorID, caps.rendererID);
    caps.driverVersionString = "n/a";
    // 6.
    printf_console("OpenGL:\n");
    printf_console("    Version:  %s\n", caps.fixedVersionString.c_str());
    printf_console("    Renderer: %s\n", renderer);
    printf_console("    Vendor:   %s\n", vendor);
    // 7.
    VelkaStr driverKey, driverName;
    uint32_t words[2] = {};
    if (GetDisplayDriverVersion(&driverKey, &driverName, words))
    {
        char driver[256];
        // Each word packs two 16-bit parts, high half first: 0x00060001 prints as 6.1. If the
        // lookup fails, "n/a" stays.
        std::snprintf(driver, sizeof(driver), "%s %i.%i.%i.%i", driverName.c_str(), static_cast<int>(words[0] >> 16),
                      static_cast<int>(words[0] & 0xFFFF), static_cast<int>(words[1] >> 16), static_cast<int>(words[1] & 0xFFFF));
        caps.driverVersionString = driver;
        printf_console("    Driver:   %s\n", driver);
    }
    // 8.
    const char* memorySource = "fallback";
    // Has to be read before ApplyGLDriverWorkarounds, which tests this value and may raise it.
    caps.videoMemoryMB = static_cast<float>(GetVideoMemorySizeMB(&memorySource));
    printf_console("    VRAM:     %.0f MB (via %s)\n", caps.videoMemoryMB, memorySource);
    printf_console("    Extensions: %s\n", GLStringOrEmpty(GL_EXTENSIONS));

    // 9.
    auto ext = [](const char* name) { return HasGLExtension(name); };
    caps.usesOpenGLTextureCoords = true;
    caps.hasHalfFloatVertexData = ext("GL_ARB_half_float_vertex");
    gl.hasSeamlessCubeMap = ext("GL_ARB_seamless_cube_map");
    caps.maxTextureSize = GLIntegerLegacy(GL_MAX_TEXTURE_SIZE);
    caps.maxRenderTextureSize = caps.maxTextureSize;
    caps.maxCubeMapSize = GLIntegerLegacy(GL_MAX_CUBE_MAP_TEXTURE_SIZE);
    gl.hasNVBlendSquare = ext("GL_NV_blend_square");
    caps.hasMultiplicativeBlend = gl.hasNVBlendSquare;
    caps.hasSeparateAlphaBlend = ext("GL_EXT_blend_func_separate");
    const bool equationSeparate = ext("GL_EXT_blend_equation_separate");
    // Once separate alpha factors are available, subtract and min/max also need separate
    // equations. A driver with GL_EXT_blend_subtract and GL_EXT_blend_func_separate but no
    // GL_EXT_blend_equation_separate gets false here.
    caps.hasBlendSub = ext("GL_EXT_blend_subtract") && (!caps.hasSeparateAlphaBlend || equationSeparate);
    caps.hasBlendMinMax = ext("GL_EXT_blend_minmax") && (!caps.hasSeparateAlphaBlend || equationSeparate);
    gl.maxVertexAttribs = std::min(GLIntegerLegacy(GL_MAX_VERTEX_ATTRIBS_ARB), 16);
    // The lower bound turns the 0 of a failed query into one unit.
    caps.maxTexUnits = std::clamp(GLIntegerLegacy(GL_MAX_TEXTURE_UNITS_ARB), 1, 32);
    caps.maxTexImageUnits = std::min(GLIntegerLegacy(GL_MAX_TEXTURE_IMAGE_UNITS_ARB), 32);
    gl.maxTexCoords = std::min(GLIntegerLegacy(GL_MAX_TEXTURE_COORDS_ARB), 8);
    caps.hasAnisoFilter = ext("GL_EXT_texture_filter_anisotropic");
    // Queried only when the extension exists, because the enum is invalid without it.
    caps.maxAnisoLevel = caps.hasAnisoFilter ? GLIntegerLegacy(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT) : 1;
    caps.hasMipLevelBias = version > 13;
    caps.supportsDXTFormats = HasS3TCFormats();
    caps.hasS3TCCompression = caps.supportsDXTFormats;
    gl.hasMapBufferRange = ext("GL_ARB_map_buffer_range");
    gl.hasBufferInvalidation = ext("GL_ARB_invalidate_subdata");
    caps.has3DTexture = ext("GL_EXT_texture3D") || version > 11;
    caps.npotTextures = ext("GL_ARB_texture_non_power_of_two") ? 2 : 0;
    caps.npotRenderTextures = caps.npotTextures;
    caps.hasMultiSampleRenderTargets = ext("GL_ARB_multisample") && ext("GL_EXT_framebuffer_multisample");
    // Never below 1, and exactly 1 without multisampling. Render surface creation caps the
    // requested sample count with this value.
    gl.maxSamples = caps.hasMultiSampleRenderTargets ? std::max(1, GLIntegerLegacy(GL_MAX_SAMPLES_EXT)) : 1;
    caps.hasSRGBReadWrite = ext("GL_EXT_texture_sRGB") && ext("GL_EXT_framebuffer_sRGB");
    const bool fbo = ext("GL_EXT_framebuffer_object");
    caps.hasRenderToTexture = caps.hasRenderToCubemap = fbo;
    caps.hasPackedDepthStencil = ext("GL_EXT_packed_depth_stencil");
    caps.maxMRTs = ext("GL_ARB_draw_buffers") ? std::clamp(GLIntegerLegacy(GL_MAX_DRAW_BUFFERS_ARB), 1, 8) : 1;
    caps.hasStencil = caps.hasTwoSidedStencil = true;
    caps.hasNativeDepthTexture = caps.hasStencilInDepthTexture = true;
    const bool floatTextures = version > 29 || ext("GL_ARB_texture_float");
    const bool rg = ext("GL_ARB_texture_rg");
    // First marks formats 0 to 21 as supported; the lines after it then overwrite the float ones,
    // so the order matters. The second bound keeps the loop inside the array.
    for (int format = 0; format <= 21 && format < kTexFormatTotalCount; ++format)
        caps.supportsTextureFormat[format] = true;
    caps.supportsTextureFormat[6] = caps.supportsTextureFormat[17] = caps.supportsTextureFormat[20] = floatTextures;
    for (int format : {15, 16, 18, 19})
        caps.supportsTextureFormat[format] = floatTextures && rg;
    const bool depthTextures = ext("GL_ARB_depth_texture");
    const bool half = floatTextures && ext("GL_ARB_half_float_pixel");
    const bool floatTarget = floatTextures && (ext("GL_ARB_color_buffer_float") || ext("GL_APPLE_float_pixels"));
    // Indices are render texture format numbers. The full float formats 11, 12 and 14 need
    // floatTarget, the half float formats 2, 13 and 15 need half, and the one and two channel
    // formats 12 to 16 also need GL_ARB_texture_rg.
    bool* rt = caps.supportsRenderTextureFormat;
    rt[0] = fbo;
    rt[1] = depthTextures;
    rt[2] = fbo && half;
    rt[3] = depthTextures;
    rt[4] = rt[5] = rt[6] = rt[7] = fbo;
    rt[8] = true;
    rt[10] = false;
    rt[11] = fbo && floatTarget;
    rt[12] = fbo && floatTarget && rg;
    rt[13] = fbo && half && rg;
    rt[14] = fbo && floatTarget && rg;
    rt[15] = fbo && half && rg;
    rt[16] = fbo && rg;
    caps.hasNativeShadowMap = depthTextures;
    caps.needsDepthTextureForShadows = false;
    gl.hasFramebufferBlit = ext("GL_EXT_framebuffer_blit");
    caps.hasAutoMipMapGeneration = version > 13 || ext("GL_SGIS_generate_mipmap");
    // A driver can list an extension without exporting its functions, so the pointers are tested
    // along with the names.
    caps.hasSparseTextures = ext("GL_ARB_texture_storage") && ext("GL_ARB_sparse_texture") && ext("GL_ARB_internalformat_query") &&
                                     gGL.glTexStorage2D != nullptr && gGL.glGetInternalformativ != nullptr &&
                                     gGL.glTexPageCommitmentARB != nullptr
                                 ? 1
                                 : 0;
    // Fixed answers of this device.
    caps.hasRenderTargetMips = true;
    caps.hasNativeQuad = true;
    caps.hasComputeShader = false;
    caps.hasInstancing = false;
    caps.hasGPUSkinning = false;
    gl.reserved = false;
    // 10.
    ApplyGLDriverWorkarounds(caps);
    // 11.
    caps.shaderCaps = gl.glVersion < 20 ? 20 : 30;
}

void SetupGLDebugOutput()
{
    if (!HasGLExtension("GL_ARB_debug_output"))
        return;
    // Listed but not exported: the feature is absent.
    if (gGL.glDebugMessageControlARB == nullptr || gGL.glDebugMessageCallbackARB == nullptr)
        return;
    // Synchronous delivery runs the callback inside the GL call that caused the message, on the
    // same thread, so a breakpoint in GLDebugCallback shows that call on the stack.
    gGL.glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS_ARB);
    // Don't-care for source, type and severity, with no ids listed, selects all messages,
    // including the ones that are off by default.
    gGL.glDebugMessageControlARB(GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE, 0, nullptr, GL_TRUE);
    gGL.glDebugMessageCallbackARB(&GLDebugCallback, nullptr);
}

namespace
{
// Each list holds one row per GL enum with its printed name. The tables below are generated from
// the lists, so a new value needs only a new row here.
#define VELKA_GL_DEBUG_SOURCES(X)                             \
    X(GL_DEBUG_SOURCE_API_ARB, "OpenGL")                      \
    X(GL_DEBUG_SOURCE_WINDOW_SYSTEM_ARB, "Windows")           \
    X(GL_DEBUG_SOURCE_SHADER_COMPILER_ARB, "Shader Compiler") \
    X(GL_DEBUG_SOURCE_THIRD_PARTY_ARB, "Third Party")         \
    X(GL_DEBUG_SOURCE_APPLICATION_ARB, "Application")         \
    X(GL_DEBUG_SOURCE_OTHER_ARB, "Other")
#define VELKA_GL_DEBUG_TYPES(X)                                     \
    X(GL_DEBUG_TYPE_ERROR_ARB, "error")                             \
    X(GL_DEBUG_TYPE_DEPRECATED_BEHAVIOR_ARB, "deprecated behavior") \
    X(GL_DEBUG_TYPE_UNDEFINED_BEHAVIOR_ARB, "undefined behavior")   \
    X(GL_DEBUG_TYPE_PORTABILITY_ARB, "portability")                 \
    X(GL_DEBUG_TYPE_PERFORMANCE_ARB, "performance")                 \
    X(GL_DEBUG_TYPE_OTHER_ARB, "message")                           \
    X(GL_DEBUG_TYPE_MARKER, "marker")                               \
    X(GL_DEBUG_TYPE_PUSH_GROUP, "push group")                       \
    X(GL_DEBUG_TYPE_POP_GROUP, "pop group")
#define VELKA_GL_DEBUG_SEVERITIES(X)          \
    X(GL_DEBUG_SEVERITY_HIGH_ARB, "high")     \
    X(GL_DEBUG_SEVERITY_MEDIUM_ARB, "medium") \
    X(GL_DEBUG_SEVERITY_LOW_ARB, "low")       \
    X(GL_DEBUG_SEVERITY_NOTIFICATION, "notification")

struct GLDebugName
{
    GLenum value;
    const char* name;
};
#define VELKA_GL_DEBUG_ROW(value, name) {value, name},
const GLDebugName kGLDebugSources[] = {VELKA_GL_DEBUG_SOURCES(VELKA_GL_DEBUG_ROW)};
const GLDebugName kGLDebugTypes[] = {VELKA_GL_DEBUG_TYPES(VELKA_GL_DEBUG_ROW)};
const GLDebugName kGLDebugSeverities[] = {VELKA_GL_DEBUG_SEVERITIES(VELKA_GL_DEBUG_ROW)};
#undef VELKA_GL_DEBUG_ROW
#undef VELKA_GL_DEBUG_SOURCES
#undef VELKA_GL_DEBUG_TYPES
#undef VELKA_GL_DEBUG_SEVERITIES

// N is deduced from the array, so one search serves tables of different lengths. An unlisted value
// gives "", which remains valid for %s.
template<size_t N>
const char* GLDebugNameOf(const GLDebugName (&table)[N], GLenum value)
{
    for (const GLDebugName& row : table)
        if (row.value == value)
            return row.name;
    return "";
}
} // namespace

// Called by the driver, so the signature and GLAPIENTRY must match what glDebugMessageCallbackARB
// expects. The length is ignored because GL ends the message with a null character.
void GLAPIENTRY GLDebugCallback(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei, const GLchar* message, const void*)
{
    printf_console("GLDebug: %s: %s(%s) %d: %s\n", GLDebugNameOf(kGLDebugSources, source), GLDebugNameOf(kGLDebugTypes, type),
                   GLDebugNameOf(kGLDebugSeverities, severity), static_cast<int>(id), message ? message : "");
}
