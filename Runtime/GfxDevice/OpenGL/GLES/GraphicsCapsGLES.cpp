/*
 * Works out what the current GL context can do and writes it to two records, the general
 * GraphicsCaps and the GL-specific GraphicsCapsGLES. QueryGraphicsCapsGLES goes first and turns
 * the context level, the driver strings, the extension list and the GL limits into flags.
 * ProbeRenderTextureFormatsGLES reads such flags through api.Caps() and tests render texture
 * formats on a small framebuffer. The context must be current for both, and the GraphicsCapsGLES
 * passed in must stay alive, because a global pointer keeps its address.
 */
#include "Runtime/GfxDevice/OpenGL/GLES/GraphicsCapsGLES.h"


#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/OpenGL/GLES/ApiGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GLESConstants.h"
#include "Runtime/GfxDevice/OpenGL/GLES/ProgramCacheGLES.h"
#include "Runtime/GfxDevice/OpenGL/VideoMemory.h"

GraphicsCapsGLES* gGraphicsCapsGLES = nullptr;

namespace
{
constexpr GLenum kMaxSamplesIMG = 0x9135; // GL_MAX_SAMPLES_IMG

// Levels 6 to 13 are core 3.2 to 4.5, one step each, so 7 is 3.3, 8 is 4.0, 9 is 4.1 and 11 is
// 4.3. Level 5 belongs to neither family and fails all three tests.
bool CapsCore(int level) { return level >= 6 && level <= 13; }
bool CapsES3(int level) { return level >= 2 && level <= 4; }
bool CapsES(int level) { return level >= 1 && level <= 4; }

// ClampTo(96, 0, 32) gives 32 and a negative answer gives low, so a driver's figure cannot leave
// the range the caller names.
int ClampTo(GLint value, int low, int high) { return std::max(low, std::min(static_cast<int>(value), high)); }

// At most four blank-separated parts; empty parts are skipped, the fourth
// keeps the rest of the text.
std::vector<std::string> SplitVersionWords(const char* text)
{
    // "OpenGL ES 3.1 build 7 beta" gives "OpenGL", "ES", "3.1" and "build 7 beta". Trailing blanks
    // add no part and an empty text gives an empty list, so callers must check the size before
    // indexing.
    std::vector<std::string> words;
    const char* p = text;
    while (*p != '\0' && words.size() < 4)
    {
        while (*p == ' ')
            ++p;
        if (*p == '\0')
            break;
        if (words.size() == 3)
        {
            words.emplace_back(p);
            break;
        }
        const char* end = std::strchr(p, ' ');
        if (end == nullptr)
            end = p + std::strlen(p);
        words.emplace_back(p, end);
        p = end;
    }
    return words;
}

int ShaderLevelFor(int level)
{
    // The result does not simply rise with level, since the core levels are numbered after the ES
    // ones: level 4 gives 50, level 6 gives 40 and level 11 gives 50 again. Unlisted levels, 5
    // among them, fall to 30.
    if (level == 1)
        return 30;
    if (level == 2)
        return 40;
    if (level == 3 || level == 4)
        return 50;
    if (level >= 6 && level <= 10)
        return 40;
    return level >= 11 && level <= 13 ? 50 : 30;
}
// What the adapter reports, never below the 32 MB of a fragment-program
// card; the shadow-map budget is taken from it. The context's own extension
// list decides the memory query (a core context has no single extension
// string), then the registry, then the 64 MB fallback.
uint64_t DetectVideoMemoryMB(ApiGLES& api)
{
    // Zero means no answer yet, so each source is asked only if those before it gave nothing.
    uint64_t size = 0;
    if (api.HasExtension("GL_NVX_gpu_memory_info"))
    {
        AdapterMemoryFigures figures;
        const GLint kib = api.GetInteger(0x9047); // GPU_MEMORY_INFO_DEDICATED_VIDMEM_NVX
        // The driver answers in KiB and the figure is passed on in bytes: 2097152 KiB become
        // 2147483648. Widening before the multiplication matters, as that product no longer fits a
        // 32-bit int.
        figures.dedicatedVideo = kib > 0 ? static_cast<uint64_t>(kib) * 1024 : 0;
        size = VideoMemoryFromAdapterFigures(figures);
    }
    if (size == 0)
        size = QueryRegistryVideoMemory();
    if (size == 0)
        size = kFallbackVideoMemoryMB;
    return std::max<uint64_t>(size, 32);
}
} // namespace

// Fills both records from top to bottom, and the order matters. Later blocks read flags set
// earlier: the vendor flags decide about MSAA and texture storage, hasMaxLevel about storage,
// swizzleMode about texture formats and hasCopyBuffer about the upload target. A block that is
// moved must stay behind the flags it reads.
void QueryGraphicsCapsGLES(ApiGLES& api, GraphicsCaps& caps, GraphicsCapsGLES& g, int level)
{
    auto ext = [&api](const char* name) { return api.HasExtension(name); };
    const bool core = CapsCore(level);
    const bool es3 = CapsES3(level);

    // 1.
    gGraphicsCapsGLES = &g;
    g.level = level;
    // ES 2.0 has no GL_MAJOR_VERSION query, so its version is written in and not asked for.
    if (level == 1)
    {
        g.glMajorVersion = 2;
        g.glMinorVersion = 0;
    }
    else
    {
        g.glMajorVersion = api.GetInteger(GL_MAJOR_VERSION);
        g.glMinorVersion = api.GetInteger(GL_MINOR_VERSION);
    }
    // One number for comparisons: 4.1 becomes 41 and 3.2 becomes 32.
    const int version = g.glMajorVersion * 10 + g.glMinorVersion;

    // 2.
    caps.shaderCaps = ShaderLevelFor(level);
    const VelkaStr vendor = api.GetDriverString(0);
    const VelkaStr renderer = api.GetDriverString(1);
    const VelkaStr versionText = api.GetDriverString(2);
    caps.vendorString = vendor;
    caps.rendererString = renderer;
    // With this switch most extension checks below count as failed, which leaves the feature to
    // the level alone. Checks written without !clamped still look at the extension list.
    const bool clamped = HasARGV("force-clamped");
    g.clamped = clamped;
    const std::vector<std::string> words = SplitVersionWords(versionText.c_str());
    // An ES version text starts with "OpenGL ES". A desktop text such as "4.5.0 build 27" starts
    // with the number, so it gets "n/a" as driver version, 0 as esMajorVersion and the "OpenGL "
    // prefix below.
    const bool openGLES = words.size() >= 2 && words[0] == "OpenGL" && words[1] == "ES";
    caps.driverVersionString = openGLES && words.size() >= 4 ? words[3].c_str() : "n/a";
    // atoi stops at the dot, so "3.1" gives 3. This is the driver's own figure and can be higher
    // than level suggests; the texture storage choice relies on it.
    g.esMajorVersion = openGLES && words.size() >= 3 ? std::atoi(words[2].c_str()) : 0;
    if (!words.empty() && words[0] == "OpenGL")
        caps.fixedVersionString = versionText;
    else
        caps.fixedVersionString = VelkaStr("OpenGL ") + versionText;
    caps.vendorID = 0;
    caps.rendererID = 0;

    // 3.
    g.defaultColorFormat = 0;
    // Core levels skip the question and keep 0. Elsewhere a default framebuffer with exactly 5, 6
    // and 5 bits selects 4.
    if (!core)
    {
        const FramebufferInfoGLES info = api.GetFramebufferInfo();
        if (info.redBits == 5 && info.greenBits == 6 && info.blueBits == 5)
            g.defaultColorFormat = 4;
    }
    const char* rendererText = renderer.c_str();
    auto named = [rendererText](const char* word) { return std::strstr(rendererText, word) != nullptr; };
    // Plain case-sensitive substring tests on the renderer string. These flags steer many choices
    // below, so a changed word can alter MSAA, storage, formats and program binaries at once.
    g.isPowerVR = named("PowerVR");
    g.isMali = named("Mali");
    g.isAdreno = named("Adreno");
    g.isTegra = named("Tegra");
    g.isIntel = named("Intel");
    g.isAMD = named("AMD") || named("ATI");
    g.isVivante = named("Vivante");
    // Tegra is not in this list, so a renderer known only by that name does not count as mobile.
    caps.isMobileGPU = g.isPowerVR || g.isAdreno || g.isMali || g.isVivante;
    g.isPowerVROrAdreno = g.isPowerVR || g.isAdreno;
    g.isAdrenoQuirk = g.isAdreno;
    g.isPowerVROrMali = g.isPowerVR || g.isMali;
    g.isMaliQuirk = g.isMali;
    caps.videoMemoryMB = static_cast<float>(DetectVideoMemoryMB(api));
    // GL_STEREO is a desktop query, so the level test stands first and keeps it away from ES
    // contexts.
    caps.hasStereoscopic3D = core && api.GetInteger(GL_STEREO) == 1;
    g.hasDebugLabel = ext("GL_EXT_debug_label");
    g.hasNonLinearDepth = !clamped && ext("GL_NV_depth_nonlinear");
    g.hasCoverageSampling = !clamped && ext("GL_NV_coverage_sample");

    // 4.
    const bool compute =
        level == 3 || level == 4 || (level >= 11 && level <= 13) ||
        (!clamped && ext("GL_ARB_compute_shader") && ext("GL_ARB_shader_image_load_store") && ext("GL_ARB_shader_storage_buffer_object"));
    // Compute comes with ES level 3 and core level 11. Elsewhere all three extensions must be
    // present, since compute shaders are of little use here without image and storage buffer
    // access.
    caps.hasComputeShader = compute;
    g.hasCompute = compute;
    // Without compute the driver may not know these enums, so both counts become 0 without a
    // query.
    g.shaderStorageCount = compute ? ClampTo(api.GetInteger(GL_MAX_SHADER_STORAGE_BUFFER_BINDINGS), 0, 24) : 0;
    g.atomicCounterCount = compute ? ClampTo(api.GetInteger(GL_MAX_ATOMIC_COUNTER_BUFFER_BINDINGS), 0, 8) : 0;
    // Level 8 is core 4.0, where indirect draws became part of GL. ES has them from level 3, so
    // level 2 depends on the extension.
    g.hasIndirectDraw = (level >= 8 && level <= 13) || level == 3 || level == 4 || (!clamped && ext("GL_ARB_draw_indirect"));
    g.hasBaseVertex = core || (!clamped && (ext("GL_EXT_draw_elements_base_vertex") || ext("GL_OES_draw_elements_base_vertex") ||
                                            ext("GL_ARB_draw_elements_base_vertex")));
    g.hasInstancing =
        core || es3 || (!clamped && (ext("GL_NV_draw_instanced") || ext("GL_EXT_draw_instanced") || ext("GL_ARB_draw_instanced")));
    caps.hasInstancing = g.hasInstancing;

    // 5.
    printf_console("Renderer: %s\n", renderer.c_str());
    printf_console("Vendor:   %s\n", vendor.c_str());
    printf_console("Version:  %s\n", versionText.c_str());
    printf_console("GLES:     %d\n", g.esMajorVersion);
    const VelkaStr extensions = api.GetExtensionsString();
    if (extensions.empty())
        printf_console("glGetString(GL_EXTENSIONS) - failure\n");
    else
    {
        // Console lines have a bounded length: print the list in pieces.
        const size_t kPiece = 512;
        // A list of 1300 characters prints as pieces of 512, 512 and 276, so a name can be split
        // between two lines.
        for (size_t at = 0; at < extensions.size(); at += kPiece)
            printf_console("%s\n", std::string(extensions.c_str() + at, std::min(kPiece, extensions.size() - at)).c_str());
    }

    // 6. Limits.
    caps.maxTextureSize = api.GetInteger(GL_MAX_TEXTURE_SIZE);
    caps.maxCubeMapSize = api.GetInteger(GL_MAX_CUBE_MAP_TEXTURE_SIZE);
    caps.maxRenderTextureSize = api.GetInteger(GL_MAX_RENDERBUFFER_SIZE);
    // The cap of 32 agrees with the one the GpuProgramGLES constructor puts on textures: a driver
    // that offers 96 units counts as 32.
    const int units = ClampTo(api.GetInteger(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS), 0, 32);
    caps.maxTexUnits = caps.maxTexImageUnits8 = caps.maxTexImageUnits = units;
    g.textureUnitCount = units;
    const bool anisotropic = (!clamped && ext("GL_EXT_texture_filter_anisotropic")) || ext("WEBKIT_EXT_texture_filter_anisotropic");
    // The limit can be asked only where the extension exists. Otherwise 1 stands for no
    // anisotropy, which is why the next line wants at least 2.
    caps.maxAnisoLevel = anisotropic ? api.GetInteger(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT) : 1;
    caps.hasAnisoFilter = caps.maxAnisoLevel >= 2;
    g.hasAnisotropic = caps.hasAnisoFilter;
    g.maxAnisotropy = static_cast<float>(caps.maxAnisoLevel);
    if (level == 1)
        g.hasMRT = ext("WEBGL_draw_buffers") || (ext("GL_NV_draw_buffers") && ext("GL_NV_fbo_color_attachments"));
    else
        g.hasMRT = es3 || core;
    // One colour target is there even without MRT, so the count never drops to 0.
    caps.maxMRTs = g.hasMRT ? ClampTo(api.GetInteger(GL_MAX_COLOR_ATTACHMENTS), 1, 8) : 1;
    // 2 stands for full support of sizes that are not powers of two, 1 for contexts where neither
    // the level nor an extension promises it. The screen-space shadow test below asks for 2.
    const int npot = (core || es3 || (!clamped && (ext("GL_OES_texture_npot") || ext("GL_ARB_texture_non_power_of_two")))) ? 2 : 1;
    caps.npotTextures = caps.npotRenderTextures = npot;
    caps.has3DTexture = level != 1 || ext("GL_OES_texture_3D");
    g.has3DTextures = caps.has3DTexture;
    caps.hasRenderToCubemap = true;
    caps.hasRenderToTexture = true;
    const bool stencil = level != 1 || ext("GL_OES_packed_depth_stencil") || ext("GL_EXT_packed_depth_stencil");
    caps.hasStencil = caps.hasTwoSidedStencil = stencil;
    // On Adreno at level 1 the packed format counts only if cube depth textures are offered too.
    // hasStencil above has no such condition, so the two flags can differ.
    if (level == 1)
        g.hasPackedDepthStencil = (ext("GL_OES_packed_depth_stencil") || ext("GL_EXT_packed_depth_stencil")) &&
                                  (!g.isAdreno || ext("GL_OES_depth_texture_cube_map"));
    else
        g.hasPackedDepthStencil = es3 || core;
    caps.hasPackedDepthStencil = g.hasPackedDepthStencil;
    const bool depthTextures = level != 1 || ext("GL_OES_depth_texture") || ext("GL_GOOGLE_depth_texture") || ext("WEBGL_depth_texture") ||
                               ext("GL_WEBGL_depth_texture") || ext("GL_ARB_depth_texture");
    caps.hasNativeDepthTexture = depthTextures;
    // Stencil in a depth texture needs both parts: sampling depth at all, and the format that
    // packs the two together.
    caps.hasStencilInDepthTexture = depthTextures && g.hasPackedDepthStencil;
    const bool shadowSamplers = level != 1 || ext("GL_EXT_shadow_samplers");
    caps.hasNativeShadowMap = shadowSamplers;
    // GL targets are stored bottom row first, like textures: no flip.
    caps.renderTexturesUpright = true;
    caps.hasRenderTargetMips = core || es3;
    caps.hasVolumeRenderTargets = core || es3;
    caps.canSampleDepthRenderTexture = depthTextures;
    // Desktop levels render to and sample screen-size targets and the camera
    // depth, all the collection pass needs.
    caps.hasScreenSpaceShadowCollection = core && npot >= 2 && depthTextures;
    // ES 3.x filters half floats without an extension but not 32-bit floats, so es3 appears in the
    // next line and not in this one.
    caps.hasFloatFiltering = core || (!clamped && ext("GL_OES_texture_float_linear"));
    caps.hasHalfFloatFiltering = core || es3 || (!clamped && ext("GL_OES_texture_half_float_linear"));
    caps.hasSRGBReadWrite = core || es3 || (!clamped && (ext("GL_EXT_sRGB") || ext("GL_ARB_framebuffer_sRGB")));
    caps.hasHalfFloatVertexData = core || es3 || (!clamped && ext("GL_OES_vertex_half_float"));
    caps.hasBlendMinMax = level != 1 || ext("GL_EXT_blend_minmax");
    g.hasTimerQuery = (level >= 7 && level <= 13) || (!clamped && (ext("GL_ARB_timer_query") || ext("GL_NV_timer_query") ||
                                                                   ext("GL_EXT_disjoint_timer_query") || ext("GL_INTEL_timer_query")));
    caps.hasTimerQuery = g.hasTimerQuery;
    g.hasMaxLevel = level != 1 || ext("GL_APPLE_texture_max_level");
    g.hasBaseLevel = level != 1;
    g.isCoreProfile = core;
    caps.hasMipLevelBias = core;
    g.hasMipBias = core;
    g.hasPolygonMode = core;
    caps.hasSparseTextures = 0;
    // No level grants S3TC by itself, so even core contexts must show an extension.
    caps.hasS3TCCompression = !clamped && (ext("GL_EXT_texture_compression_s3tc") || ext("WEBGL_compressed_texture_s3tc") ||
                                           ext("WEBKIT_WEBGL_compressed_texture_s3tc"));

    // MSAA.
    bool msaa;
    // Tested before the level, so an Intel driver at ES 3.1 (31) gets no MSAA although es3 would
    // grant it, while one at 3.2 (32) goes on to the next case.
    if (g.isIntel && version < 32)
        msaa = false;
    else if (core || es3)
        msaa = true;
    else if (clamped)
        msaa = false;
    else
        msaa = ext("GL_EXT_multisampled_render_to_texture") || ext("GL_IMG_multisampled_render_to_texture") ||
               ext("GL_ARB_framebuffer_object") || ext("GL_APPLE_framebuffer_multisample") ||
               (ext("GL_NV_framebuffer_multisample") && ext("GL_NV_framebuffer_blit"));
    // Kept apart from msaa: multisampled render-to-texture can be present where the Intel rule
    // refused msaa, so either flag is enough to ask for the sample limit.
    const bool msaaToTexture = !clamped && (ext("GL_EXT_multisampled_render_to_texture") || ext("GL_IMG_multisampled_render_to_texture"));
    caps.hasMultiSampleRenderTargets = msaa;
    g.hasMultisample = msaa;
    // The IMG extension has its own enum for the sample limit. The chosen query is also kept in
    // maxSamplesQuery.
    const GLenum samplesQuery = ext("GL_IMG_multisampled_render_to_texture") ? kMaxSamplesIMG : GL_MAX_SAMPLES;
    if (msaa || msaaToTexture)
        g.maxSamples = api.GetInteger(samplesQuery);

    // Vertex, uniform and transform-feedback limits.
    g.attributeCount = ClampTo(api.GetInteger(GL_MAX_VERTEX_ATTRIBS), 0, kGLESAttributes);
    // ES 2.0 lets a driver report zero units here, so support cannot be taken for granted from the
    // level.
    caps.hasVertexTextures = api.GetInteger(GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS) >= 1;
    g.hasUniformBuffers = es3 || (!clamped && ext("GL_ARB_uniform_buffer_object"));
    g.uniformBufferCount = g.hasUniformBuffers ? ClampTo(api.GetInteger(GL_MAX_UNIFORM_BUFFER_BINDINGS), 0, 64) : 0;
    // On Adreno the bones stay out of uniform buffers even where the device has them.
    g.useUniformBufferBones = !g.isAdreno && g.hasUniformBuffers;
    // From level 8 the driver is asked and at most 4 buffers count; core 3.2, core 3.3 and ES 3.x
    // get 1 without a query. A count of 0 also turns hasGPUSkinning off below.
    if (level == 1)
        g.transformFeedbackCount = 0;
    else if (level >= 8 && level <= 13)
        g.transformFeedbackCount = ClampTo(api.GetInteger(GL_MAX_TRANSFORM_FEEDBACK_BUFFERS), 0, 4);
    else if (level == 6 || level == 7 || es3)
        g.transformFeedbackCount = 1;
    else
        g.transformFeedbackCount = 0;
    // Skinned meshes are skinned into their vertex buffers by transform feedback.
    caps.hasGPUSkinning = g.transformFeedbackCount > 0;

    // Binding and object paths.
    if (level == 13)
        g.directStateAccess = 2;
    else if (clamped)
        g.directStateAccess = 0;
    else if (ext("GL_ARB_direct_state_access"))
        g.directStateAccess = 2;
    else if (ext("GL_EXT_direct_state_access"))
        g.directStateAccess = 1;
    else
        g.directStateAccess = 0;
    g.hasSRGB = core || es3 || (!clamped && (ext("GL_EXT_sRGB") || ext("GL_EXT_texture_sRGB")));
    g.hasS3TCSRGB = (core && caps.hasS3TCCompression) || ext("GL_NV_sRGB_formats");
    g.hasPVRTCSRGB = CapsES(level) && ext("GL_EXT_pvrtc_sRGB");
    // Level 4 gets past the clamped switch but must still show one of the extensions, unlike core
    // levels from 8 on, which need none.
    g.hasTessellation = (level >= 8 && level <= 13) ||
                        ((!clamped || level == 4) &&
                         (ext("GL_ARB_tessellation_shader") || ext("GL_OES_tessellation_shader") || ext("GL_EXT_tessellation_shader")));
    g.hasFramebufferBlit =
        core || es3 || (!clamped && ((ext("GL_NV_framebuffer_blit") && ext("GL_NV_read_buffer")) || ext("GL_ARB_framebuffer_blit")));
    g.hasSeparateDrawRead = g.hasFramebufferBlit || ext("GL_APPLE_framebuffer_multisample");
    g.hasSRGBWriteControl = g.isIntel || core || (!clamped && (ext("GL_EXT_sRGB_write_control") || ext("GL_ARB_framebuffer_sRGB")));
    g.hasBlitScaled = !clamped && ext("GL_EXT_framebuffer_multisample_blit_scaled");
    g.has24BitDepth = level != 1 || ext("GL_OES_depth24");
    // 2 means the driver can swizzle channels when sampling, 1 that it only takes BGRA data, 0
    // neither. The texture format table below asks for 2 at index 9 and for anything but 0 at
    // index 14.
    if (es3 || core)
        g.swizzleMode = 2;
    else if (clamped)
        g.swizzleMode = 0;
    else if (ext("GL_ARB_texture_swizzle") || ext("GL_EXT_texture_swizzle"))
        g.swizzleMode = 2;
    else if (ext("GL_APPLE_texture_format_BGRA8888") || ext("GL_EXT_texture_format_BGRA8888") || ext("GL_IMG_texture_format_BGRA8888"))
        g.swizzleMode = 1;
    else
        g.swizzleMode = 0;

    // Texture storage.
    bool storage;
    // AMD below 4.0 is refused first, whatever the level and extensions say. At level 1 without a
    // max-level control, GL_EXT_texture_storage counts only if the driver's own version text says
    // ES 3 or later.
    if (g.isAMD && version < 40)
        storage = false;
    else if ((level >= 10 && level <= 13) || es3)
        storage = true;
    else if (clamped)
        storage = false;
    else if (ext("GL_ARB_texture_storage"))
        storage = true;
    else if (!ext("GL_EXT_texture_storage"))
        storage = false;
    else if (CapsES(level) && !g.hasMaxLevel)
        storage = g.esMajorVersion > 2;
    else
        storage = true;
    g.hasTextureStorage = storage;

    g.hasSeamlessCubemap = core || HasARGV("force-desktop-glcontext");
    // Level 7 is core 3.3, where sampler objects became part of GL. Query buffers below follow the
    // same pattern from level 12, core 4.4.
    g.hasSamplerObjects = (level >= 7 && level <= 13) || es3 || (!clamped && ext("GL_ARB_sampler_objects"));
    g.hasMapBuffer = core || (!clamped && (ext("GL_OES_mapbuffer") || ext("GL_ARB_vertex_buffer_object")));
    g.hasMapBufferRange = core || es3 || (!clamped && (ext("GL_EXT_map_buffer_range") || ext("GL_ARB_map_buffer_range")));
    g.hasQueryBuffer = level == 12 || level == 13 || (!clamped && (ext("GL_ARB_query_buffer_object") || ext("GL_AMD_query_buffer_object")));
    g.hasCopyBuffer = core || es3 || (!clamped && ext("GL_ARB_copy_buffer"));
    g.hasIndirectParameter = !clamped && ext("GL_ARB_indirect_parameters");
    g.hasVertexArrayObject = core || level == 3 || level == 4 || ext("GL_ARB_vertex_array_object") || ext("GL_OES_vertex_array_object");
    // High precision in fragment shaders is optional in ES 2.0. At level 1 it is decided by the
    // renderer name, without asking the driver.
    g.hasHighpFragment = level != 1 || g.isTegra || g.isAdreno;
    g.hasClearDepthf = CapsES(level) || (level >= 9 && level <= 13) || (!clamped && ext("GL_ARB_ES2_compatibility"));
    g.hasMultisampleRenderbuffer = msaa;

    // The remaining paths.
    g.isNotCore = !core;
    g.hasRenderToTextureMSAA = msaaToTexture;
    g.maxSamplesQuery = samplesQuery;
    g.hasVertexTextures = caps.hasVertexTextures;
    g.maxUniformBlockSize = g.hasUniformBuffers ? api.GetInteger(GL_MAX_UNIFORM_BLOCK_SIZE) : 0;
    // ES 2.0 counts vectors of four components, the other levels single components: 128 vectors
    // become 512.
    g.maxVertexUniformComponents =
        level == 1 ? api.GetInteger(GL_MAX_VERTEX_UNIFORM_VECTORS) * 4 : api.GetInteger(GL_MAX_VERTEX_UNIFORM_COMPONENTS);
    // The OES enum has a different value from the later GL_HALF_FLOAT, so the two cannot be
    // swapped between levels.
    g.halfFloatType = level == 1 ? GL_HALF_FLOAT_OES : GL_HALF_FLOAT;
    g.sRGBAlphaFormat = level == 1 ? GL_SRGB_ALPHA_EXT : GL_SRGB8_ALPHA8;
    g.bufferUploadTarget = g.hasCopyBuffer ? 2 : 1;
    g.hasSRGBDecode = !clamped && ext("GL_EXT_texture_sRGB_decode");
    g.hasES2Compatibility = core && ext("GL_ARB_ES2_compatibility");
    g.hasES3Compatibility = core && ext("GL_ARB_ES3_compatibility");
    g.hasES31Compatibility = core && ext("GL_ARB_ES3_1_compatibility");
    // The level alone is enough on core. The clamped switch stops the other levels except 4, which
    // may still use its extensions.
    if (core)
        g.hasGeometryShaders = true;
    else if (clamped && level != 4)
        g.hasGeometryShaders = false;
    else
        g.hasGeometryShaders = ext("GL_ARB_geometry_shader4") || ext("GL_OES_geometry_shader") || ext("GL_EXT_geometry_shader");
    g.hasAdvancedBlend = (!clamped || level == 4) && (ext("GL_KHR_blend_equation_advanced") || ext("GL_NV_blend_equation_advanced"));
    g.hasAdvancedBlendCoherent =
        !clamped && (ext("GL_KHR_blend_equation_advanced_coherent") || ext("GL_NV_blend_equation_advanced_coherent"));
    g.hasInvalidateFramebuffer =
        (level >= 11 && level <= 13) || es3 || (!clamped && (ext("GL_ARB_invalidate_subdata") || ext("GL_EXT_discard_framebuffer")));
    // GL_ARB_ES2_compatibility drops the rule that a selected draw buffer must have an attachment,
    // so a core context with it needs no such care. Intel and AMD get true even when they report
    // the extension.
    g.requiresDrawBufferNone = core && !(ext("GL_ARB_ES2_compatibility") && !g.isIntel && !g.isAMD);
    g.hasTextureStorageES2 = level == 1 && storage;
    g.hasHalfFloatLinear = level != 1 || ext("GL_OES_texture_half_float_linear") || ext("GL_ARB_texture_float");
    g.hasFloatLinear = core || ext("GL_OES_texture_float_linear") || ext("GL_ARB_texture_float");
    g.hasMultisampleTextures = core || level == 3 || level == 4 || (!clamped && ext("GL_ARB_texture_multisample"));
    g.hasMultiDrawIndirect =
        (level >= 11 && level <= 13) || (!clamped && (ext("GL_EXT_multi_draw_indirect") || ext("GL_ARB_multi_draw_indirect")));
    g.hasStencilTexturing = (level >= 11 && level <= 13) || level == 3 || level == 4 || (!clamped && ext("GL_ARB_stencil_texturing"));
    g.hasDisjointTimerQuery = !clamped && ext("GL_EXT_disjoint_timer_query");
    // ES has the implementation read format from 2.0 on, and core from 4.1 (level 9) or through
    // the extension. Intel is excluded on the desktop side only.
    if (CapsES(level))
        g.hasImplementationColorRead = true;
    else if (level >= 9 && level <= 13)
        g.hasImplementationColorRead = !g.isIntel;
    else
        g.hasImplementationColorRead = !clamped && ext("GL_ARB_ES2_compatibility") && !g.isIntel;
    g.hasInternalFormatQuery2 = (level >= 11 && level <= 13) || (!clamped && ext("GL_ARB_internalformat_query2"));

    // Renderer names for the shader loader; each keeps its trailing blank.
    GraphicsCapsGL& names = caps.gl;
    names.shaderRendererNameCount = 0;
    auto addName = [&names](const char* name) {
        // Once the array is full, further names are dropped without a message.
        if (names.shaderRendererNameCount < GraphicsCapsGL::kMaxShaderRendererNames)
            names.shaderRendererNames[names.shaderRendererNameCount++] = name;
    };
    // A core context lists its own name first and then the ES names its driver is compatible with.
    // An ES context gets exactly one name, and level 5 gets none.
    if (core)
    {
        addName("glcore ");
        if (ext("GL_ARB_ES2_compatibility"))
            addName("gles ");
        if (ext("GL_ARB_ES3_compatibility"))
            addName("gles3 ");
    }
    else if (level == 1)
        addName("gles ");
    else if (es3)
        addName("gles3 ");
    names.contextLevel = level;
    names.majorVersion = g.glMajorVersion;
    names.minorVersion = g.glMinorVersion;
    names.isES2Compatible = core && ext("GL_ARB_ES2_compatibility");
    names.isES3Compatible = core && ext("GL_ARB_ES3_compatibility");
    names.hasExtensionPack = level == 4;

    // Program binaries.
    bool binary = true;
    // The renderer names are checked first and the format count last: a driver can have the calls
    // and still offer no binary format, and then there is nothing to store. The cache folder is
    // opened only if all tests pass.
    if (named("Immersion") || g.isVivante)
        binary = false;
    else if (!((level >= 9 && level <= 13) || es3) && (clamped || !ext("GL_OES_get_program_binary") || !ext("GL_ARB_get_program_binary")))
        binary = false;
    else if (api.GetInteger(GL_NUM_PROGRAM_BINARY_FORMATS) == 0)
        binary = false;
    g.hasProgramBinary = binary;
    g.hasRetrievableBinary = binary;
    // A refused cache folder leaves the path empty: programs then link
    // without storing or loading binaries.
    if (binary)
        InitShaderBinaryCache();

    // Texture formats.
    const bool rg = core || es3 || (!clamped && (ext("GL_EXT_texture_rg") || ext("GL_ARB_texture_rg")));
    const bool half = core || es3 || (!clamped && (ext("GL_OES_texture_half_float") || ext("GL_ARB_texture_float")));
    const bool fullFloat = core || es3 || (!clamped && (ext("GL_OES_texture_float") || ext("GL_ARB_texture_float")));
    bool* tex = caps.supportsTextureFormat;
    // Only the entries assigned from here on are written; others, such as 0 and 1, keep what caps
    // held on entry.
    tex[2] = tex[5] = tex[6] = false;
    const bool s3tc = caps.hasS3TCCompression;
    tex[10] = s3tc || (!clamped && (ext("GL_EXT_texture_compression_dxt1") || ext("GL_ANGLE_texture_compression_dxt1")));
    tex[11] = s3tc || (!clamped && (ext("GL_CHROMIUM_texture_compression_dxt3") || ext("GL_ANGLE_texture_compression_dxt3")));
    tex[12] = s3tc || (!clamped && (ext("GL_CHROMIUM_texture_compression_dxt5") || ext("GL_ANGLE_texture_compression_dxt5")));
    // Entries 15 and 16 need the one- and two-channel formats as well as half floats, 17 only half
    // floats. Entries 18 to 20 repeat the pattern for full floats.
    tex[15] = tex[16] = rg && half;
    tex[17] = half;
    tex[18] = tex[19] = rg && fullFloat;
    tex[20] = fullFloat;
    tex[9] = (core || (CapsES(level) && ext("GL_EXT_texture_norm16"))) && g.swizzleMode == 2;
    tex[8] = core;
    tex[14] = g.swizzleMode != 0;
    const bool pvrtc = !clamped && (ext("GL_IMG_texture_compression_pvrtc") || ext("WEBGL_compressed_texture_pvrtc"));
    for (int i = 30; i <= 33; ++i)
        tex[i] = pvrtc;
    bool etc2;
    // AMD is refused before the level is looked at, so even core 4.3 gives no ETC2 there.
    if (g.isAMD)
        etc2 = false;
    else if ((level >= 11 && level <= 13) || es3)
        etc2 = true;
    else if (clamped)
        etc2 = false;
    else
        etc2 = ext("GL_ARB_ES3_compatibility") || ext("WEBGL_compressed_texture_es3");
    // ETC2 decoders read ETC1 data unchanged, so etc2 alone is enough for this entry, even with
    // the clamped switch.
    tex[34] = (!clamped && (ext("GL_OES_compressed_ETC1_RGB8_texture") || ext("WEBGL_compressed_texture_etc1"))) || etc2;
    const bool atc = !clamped && (ext("GL_AMD_compressed_ATC_texture") || ext("GL_ATI_texture_compression_atitc") ||
                                  ext("WEBGL_compressed_texture_atc"));
    tex[35] = tex[36] = atc;
    for (int i = 41; i <= 47; ++i)
        tex[i] = etc2;
    const bool astc = (!clamped || level == 4) && (ext("GL_KHR_texture_compression_astc_ldr") || ext("WEBGL_compressed_texture_astc_ldr"));
    for (int i = 48; i <= 59; ++i)
        tex[i] = astc;

    g.hasFloatRenderTarget =
        core || es3 || (!clamped && (ext("GL_EXT_color_buffer_float") || ext("GL_ARB_texture_float") || ext("WEBGL_color_buffer_float")));
    g.hasHalfRenderTarget = core || es3 || (!clamped && (ext("GL_EXT_color_buffer_half_float") || ext("GL_ARB_texture_float")));

    // 7.
    std::fill(std::begin(caps.supportsRandomWriteFormat), std::end(caps.supportsRandomWriteFormat), false);
    // Without compute the whole table stays false. The second list is added on core levels only,
    // as ES has fewer image formats.
    if (compute)
    {
        for (int format : {0, 2, 11, 14, 17, 19})
            caps.supportsRandomWriteFormat[format] = true;
        if (core)
            for (int format : {8, 12, 13, 15, 16, 18})
                caps.supportsRandomWriteFormat[format] = true;
    }
}

// Tests a format by attaching a 16 by 16 texture of it to a temporary framebuffer and asking GL
// whether that is complete. It returns false before creating anything when the format has no GL
// counterpart or one of the two tested framebuffer calls is missing.
bool ProbeRenderTextureFormat(ApiGLES& api, const GraphicsCaps&, int renderTextureFormat)
{
    const GLenum internal = api.Translate().RenderTextureFormat(renderTextureFormat);
    if (internal == kGLNoValue || !api.gl.glGenFramebuffers || !api.gl.glFramebufferTexture2D)
        return false;
    const GLuint previous = api.GetBoundFramebuffer(0);
    GLuint framebuffer = 0;
    api.gl.glGenFramebuffers(1, &framebuffer);
    api.BindFramebuffer(0, framebuffer);
    GLuint texture = 0;
    api.gl.glGenTextures(1, &texture);
    api.BindTexture(texture, 2);
    // glTexStorage2D needs just the internal format. The older call also wants a data format and
    // type, even though no data is passed.
    if (api.gl.glTexStorage2D)
        api.gl.glTexStorage2D(GL_TEXTURE_2D, 1, internal, 16, 16);
    else
        api.gl.glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internal), 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    api.gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    const bool complete = api.gl.glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    // The old binding goes back before the framebuffer is deleted, because deleting a bound
    // framebuffer makes GL fall back to 0. A binding recorded as unknown is restored as 0.
    api.BindFramebuffer(0, previous == kGLUnknown ? 0 : previous);
    api.DeleteTexture(texture);
    api.DeleteFramebuffer(framebuffer);
    return complete;
}

// Needs the flags that QueryGraphicsCapsGLES leaves in both records, so it must run after it.
// Conditions stand to the left of probe, so a format whose condition fails creates no GL objects.
void ProbeRenderTextureFormatsGLES(ApiGLES& api, GraphicsCaps& caps)
{
    const GraphicsCapsGLES& g = api.Caps();
    const int level = g.level;
    const bool core = CapsCore(level);
    const bool rg =
        core || CapsES3(level) || (!g.clamped && (api.HasExtension("GL_EXT_texture_rg") || api.HasExtension("GL_ARB_texture_rg")));
    const bool halfRT = g.hasHalfRenderTarget;
    const bool floatRT = g.hasFloatRenderTarget;
    const bool packed = level != 1 || (halfRT && api.HasExtension("GL_EXT_texture_type_2_10_10_10_REV"));
    auto probe = [&](int format) { return ProbeRenderTextureFormat(api, caps, format); };
    bool* rt = caps.supportsRenderTextureFormat;
    // Entries without a line of their own below, such as 7 and 9, stay false through this fill.
    std::fill(rt, rt + kRTFormatCount, false);
    rt[0] = true;
    rt[1] = caps.hasNativeDepthTexture;
    rt[3] = caps.hasNativeShadowMap;
    rt[10] = false;
    for (int format : {4, 5, 6})
        rt[format] = probe(format);
    rt[2] = halfRT && probe(2);
    rt[11] = floatRT && probe(11);
    rt[12] = rg && floatRT && probe(12);
    rt[14] = rg && floatRT && probe(14);
    rt[13] = rg && halfRT && probe(13);
    rt[15] = rg && halfRT && probe(15);
    // Taken from the flag alone, without a probe.
    rt[16] = rg;
    rt[8] = packed && probe(8);
    for (int format : {17, 18, 19})
        rt[format] = level != 1 && probe(format);
}
