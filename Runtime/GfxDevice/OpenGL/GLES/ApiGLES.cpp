/*
 * Brings a GL context into use: function pointers are looked up by name into the gl table, a
 * capability record is settled, and the translation tables are built from that record. The Init
 * forms and InitWithCaps share one order: take the current context, point m_Caps at the caller's
 * record, run LoadEntryPoints, settle the record, drop features with empty slots, then call
 * m_Translation->Init. Later steps read what earlier ones left, so they can't be swapped.
 * HasExtension and the other queries go through the same table, and answer false, 0 or an empty
 * string when their own slots are empty.
 */
#include "Runtime/GfxDevice/OpenGL/GLES/ApiGLES.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GLProcResolver.h"

// Stays null until an Init form or InitWithCaps runs, since the constructor doesn't set it. The
// object initialised last holds it.
ApiGLES* gCurrentApiGLES = nullptr;

namespace
{
// Overwrites the slot whatever it held, so a lookup that answers null leaves it null. F is deduced
// from the slot, which keeps the cast in step with the slot's own function type.
template<typename F>
void ResolveSlot(F& slot, const char* name)
{
    slot = reinterpret_cast<F>(GetGLProcAddress(name));
}

// Keeps a pointer that is already there, so the order of calls on one slot is its order of
// preference: the first name that resolves wins and later names aren't even looked up.
template<typename F>
void FillSlot(F& slot, const char* name)
{
    if (!slot)
        slot = reinterpret_cast<F>(GetGLProcAddress(name));
}

// Levels sit on one scale: 1 to 4 are ES, 6 to 13 are core, and 5 is neither. A bare "level >= 3"
// therefore matches every core level too.
bool IsESLevel(int level) { return level >= 1 && level <= 4; }
bool IsCoreLevel(int level) { return level >= 6 && level <= 13; }

// Keeps a count reported by the driver within a fixed limit: with a limit of 32, a reported 192
// becomes 32, and a negative value becomes 0.
int ClampCount(GLint value, int limit) { return std::max(0, std::min(static_cast<int>(value), limit)); }
} // namespace

ApiGLES::ApiGLES() : m_Translation(VELKA_NEW(TranslationTablesGLES, kMemGfxDevice)())
{
    // kGLUnknown marks a binding whose real value isn't known. Zero wouldn't do, because 0 is a
    // real GL binding, the one that unbinds.
    std::fill(std::begin(m_Buffers), std::end(m_Buffers), kGLUnknown);
    std::memset(m_Attributes, 0, sizeof(m_Attributes));
    std::fill(std::begin(m_Textures), std::end(m_Textures), kGLUnknown);
    std::fill(std::begin(m_TextureDimensions), std::end(m_TextureDimensions), 2);
    std::fill(std::begin(m_Samplers), std::end(m_Samplers), kGLUnknown);
    m_Context = wglGetCurrentContext();
    // Caps(), DsaMode() and HasExtension dereference m_Caps without a test, so it points at the
    // object's own record until an Init form or InitWithCaps swaps in the caller's.
    m_Caps = &m_OwnCaps;
}

ApiGLES::~ApiGLES()
{
    VELKA_DELETE(m_Translation, kMemGfxDevice);
    // Another object may have been initialised since and taken the global over; in that case it
    // must stay.
    if (gCurrentApiGLES == this)
        gCurrentApiGLES = nullptr;
}

// m_Caps has to be set before LoadEntryPoints, which writes the level through it and calls
// HasExtension. The capability query then works on the loaded table, and the drop follows it so
// that empty slots have the last word before the translation tables are built. The render-texture
// probe runs last, when table, record and translation are all in place.
void ApiGLES::Init(GraphicsCaps& shared, GraphicsCapsGLES& caps, int level)
{
    m_Context = wglGetCurrentContext();
    gCurrentApiGLES = this;
    m_Caps = &caps;
    caps.level = level;
    LoadEntryPoints(level);
    QueryGraphicsCapsGLES(*this, shared, caps, level);
    DropFeaturesWithoutEntryPoints(caps);
    m_Translation->Init(caps, level);
    ProbeRenderTextureFormatsGLES(*this, shared);
}

// Reads caps.level before anything has written it, so the caller must have set it. Features can
// only shrink here: one that the caller left false stays false even if its entry points resolved.
void ApiGLES::InitWithCaps(GraphicsCapsGLES& caps)
{
    m_Context = wglGetCurrentContext();
    gCurrentApiGLES = this;
    m_Caps = &caps;
    LoadEntryPoints(caps.level);
    DropFeaturesWithoutEntryPoints(caps);
    m_Translation->Init(caps, caps.level);
}

// Only narrows the record: an &= can turn a feature off but not on, so a second run changes
// nothing more. For some features it asks for more slots than the detection in Init does; sampler
// objects accepted there without glDeleteSamplers are cleared here.
void ApiGLES::DropFeaturesWithoutEntryPoints(GraphicsCapsGLES& caps) const
{
    const bool extDsa = gl.glNamedBufferData && gl.glNamedBufferSubData && gl.glTextureStorage2D && gl.glTextureParameteri &&
                        gl.glCheckNamedFramebufferStatus && gl.glNamedRenderbufferStorage;
    const bool fullDsa = extDsa && gl.glCreateBuffers && gl.glCreateTextures && gl.glCreateRenderbuffers && gl.glBlitNamedFramebuffer &&
                         gl.glGetNamedFramebufferParameteriv;
    // fullDsa includes extDsa, so a record that says 2 falls one step at a time. With
    // glCreateTextures empty but the six extDsa slots filled it becomes 1; with one of those six
    // empty as well it becomes 0.
    if (caps.directStateAccess == 2 && !fullDsa)
        caps.directStateAccess = extDsa ? 1 : 0;
    if (caps.directStateAccess == 1 && !extDsa)
        caps.directStateAccess = 0;
    caps.hasSamplerObjects &= gl.glGenSamplers && gl.glBindSampler && gl.glSamplerParameteri && gl.glDeleteSamplers;
    caps.has3DTextures &= gl.glTexImage3D && gl.glTexSubImage3D;
    caps.hasTextureStorage &= gl.glTexStorage2D != nullptr;
    caps.hasCopyBuffer &= gl.glCopyBufferSubData != nullptr;
    caps.hasPolygonMode &= gl.glPolygonMode != nullptr;
    // A count of 0 leaves no valid index for any of the four kinds of indexed buffer binding.
    if (!gl.glBindBufferBase)
        caps.uniformBufferCount = caps.transformFeedbackCount = caps.shaderStorageCount = caps.atomicCounterCount = 0;
    caps.hasVertexArrayObject &= gl.glBindVertexArray && gl.glGenVertexArrays && gl.glDeleteVertexArrays;
    // Labels depend on the EXT pair alone; a filled glObjectLabel slot doesn't count here.
    caps.hasDebugLabel &= gl.glLabelObjectEXT && gl.glGetObjectLabelEXT;
    caps.hasRetrievableBinary &= gl.glProgramParameteri && gl.glGetProgramBinary && gl.glProgramBinary;
    caps.hasMultisampleRenderbuffer &= gl.glRenderbufferStorageMultisample != nullptr;
    caps.hasFramebufferBlit &= gl.glBlitFramebuffer != nullptr;
    caps.hasClearDepthf &= gl.glClearDepthf != nullptr;
    caps.hasInstancing &= gl.glDrawArraysInstanced && gl.glDrawElementsInstanced;
    caps.hasBaseVertex &= gl.glDrawElementsBaseVertex != nullptr;
    caps.hasCompute &= gl.glDispatchCompute && gl.glMemoryBarrier;
    caps.hasIndirectDraw &= gl.glDrawArraysIndirect != nullptr;
    caps.hasTessellation &= gl.glPatchParameteri != nullptr;
}

// Detects the record from the level, the extension list and the slots, without the shared
// GraphicsCaps. Some answers read earlier ones, so their order matters: the storage and atomic
// counts need hasCompute, and hasBaseVertex needs hasInstancing.
void ApiGLES::Init(GraphicsCapsGLES& caps, int level)
{
    m_Context = wglGetCurrentContext();
    gCurrentApiGLES = this;
    m_Caps = &caps;
    caps.level = level;
    LoadEntryPoints(level);

    // What the level guarantees, each feature also needing its entry points.
    const bool es = IsESLevel(level);
    const bool core = IsCoreLevel(level);
    // Also true for the core levels, since they are numbered above the ES ones; level 1 is the one
    // that fails.
    const bool es3 = level >= 2;
    // GetDriverString never answers null, so strstr can search its result directly; a driver
    // without a renderer string gives false.
    caps.isMali = std::strstr(GetDriverString(1), "Mali") != nullptr;
    // On level 1 the blit slot can be filled through GL_NV_framebuffer_blit. hasFramebufferBlit
    // then turns true while this one stays false.
    caps.hasSeparateDrawRead = es3 && gl.glBlitFramebuffer;
    caps.has3DTextures = es3 && gl.glTexImage3D && gl.glTexSubImage3D;
    caps.hasTextureStorage = gl.glTexStorage2D && (es3 || HasExtension("GL_EXT_texture_storage"));
    caps.hasSRGB = es3 || HasExtension("GL_EXT_sRGB");
    caps.hasS3TCSRGB = HasExtension("GL_EXT_texture_sRGB") || HasExtension("GL_NV_sRGB_formats");
    caps.hasPVRTCSRGB = HasExtension("GL_EXT_pvrtc_sRGB");
    caps.swizzleMode = es3 ? 2 : HasExtension("GL_EXT_texture_format_BGRA8888") ? 1 : 0;
    caps.hasNonLinearDepth = HasExtension("GL_NV_depth_nonlinear");
    caps.hasPackedDepthStencil = es3 || HasExtension("GL_OES_packed_depth_stencil");
    caps.has24BitDepth = es3 || HasExtension("GL_OES_depth24");
    caps.hasCopyBuffer = es3 && gl.glCopyBufferSubData;
    caps.hasSRGBWriteControl = core;
    caps.hasMultisampleRenderbuffer = gl.glRenderbufferStorageMultisample != nullptr;
    caps.hasMultisample = caps.hasMultisampleRenderbuffer;
    // The command-line switch turns this on for levels outside the core range too.
    caps.hasSeamlessCubemap = core || HasARGV("force-desktop-glcontext");
    caps.hasPolygonMode = core && gl.glPolygonMode;
    caps.hasSamplerObjects = es3 && gl.glGenSamplers && gl.glBindSampler && gl.glSamplerParameteri;
    caps.textureUnitCount = ClampCount(GetInteger(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS), kGLESTextureUnits);
    // ES and core need separate thresholds because they share one scale. Level 7 passes "level >=
    // 3" but is neither ES nor at least 11, so it gets no compute even if both entry points
    // resolved.
    caps.hasCompute = ((es && level >= 3) || level >= 11) && gl.glDispatchCompute && gl.glMemoryBarrier;
    caps.hasIndirectDraw = ((es && level >= 3) || level >= 8) && gl.glDrawArraysIndirect;
    caps.hasQueryBuffer = level >= 12;
    caps.hasIndirectParameter = HasExtension("GL_ARB_indirect_parameters");
    const bool indexed = es3 && gl.glBindBufferBase;
    // The limits here match the slot layout of m_Buffers: 64 uniform bindings take slots 10 to 73,
    // 4 transform-feedback ones 74 to 77, 24 shader-storage ones 78 to 101, and 8 atomic-counter
    // ones 102 to 109, which ends the 110 slots. Raising one limit without moving the slot
    // constants would make two kinds overlap.
    caps.uniformBufferCount = indexed ? ClampCount(GetInteger(GL_MAX_UNIFORM_BUFFER_BINDINGS), 64) : 0;
    caps.transformFeedbackCount = indexed ? ClampCount(GetInteger(GL_MAX_TRANSFORM_FEEDBACK_SEPARATE_ATTRIBS), 4) : 0;
    caps.shaderStorageCount = indexed && caps.hasCompute ? ClampCount(GetInteger(GL_MAX_SHADER_STORAGE_BUFFER_BINDINGS), 24) : 0;
    caps.atomicCounterCount = indexed && caps.hasCompute ? ClampCount(GetInteger(GL_MAX_ATOMIC_COUNTER_BUFFER_BINDINGS), 8) : 0;
    caps.hasVertexArrayObject = gl.glBindVertexArray && gl.glGenVertexArrays && gl.glDeleteVertexArrays;
    // m_Attributes has 11 entries, so a driver that reports 16 attributes is cut to 11.
    caps.attributeCount = ClampCount(GetInteger(GL_MAX_VERTEX_ATTRIBS), kGLESAttributes);
    caps.hasDebugLabel = gl.glLabelObjectEXT && gl.glGetObjectLabelEXT;
    const bool fullDsa = (level == 13 || HasExtension("GL_ARB_direct_state_access")) && gl.glCreateBuffers && gl.glCreateTextures &&
                         gl.glCreateRenderbuffers && gl.glNamedBufferData && gl.glTextureStorage2D && gl.glBlitNamedFramebuffer &&
                         gl.glCheckNamedFramebufferStatus;
    const bool extDsa =
        HasExtension("GL_EXT_direct_state_access") && gl.glNamedBufferData && gl.glTextureStorage2D && gl.glCheckNamedFramebufferStatus;
    caps.directStateAccess = fullDsa ? 2 : extDsa ? 1 : 0;
    caps.hasRetrievableBinary = es3 && gl.glProgramParameteri && gl.glGetProgramBinary && gl.glProgramBinary;
    caps.hasAnisotropic = HasExtension("GL_EXT_texture_filter_anisotropic") || HasExtension("GL_ARB_texture_filter_anisotropic");
    // The limit is asked for only when the extension is listed, because the enum is invalid
    // otherwise. 1.0 means no anisotropic filtering.
    caps.maxAnisotropy = caps.hasAnisotropic ? static_cast<float>(GetInteger(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT)) : 1.0f;
    caps.hasMipBias = core;
    caps.hasBaseLevel = caps.hasMaxLevel = es3;
    caps.hasFramebufferBlit = gl.glBlitFramebuffer != nullptr;
    caps.hasBlitScaled = HasExtension("GL_EXT_framebuffer_multisample_blit_scaled");
    // A resolved pointer isn't enough: the level must be ES or at least 9, or the context must
    // list the extension that brings this ES call to desktop GL.
    caps.hasClearDepthf = (es || level >= 9 || HasExtension("GL_ARB_ES2_compatibility")) && gl.glClearDepthf;
    caps.hasInstancing = es3 && gl.glDrawArraysInstanced && gl.glDrawElementsInstanced;
    // When instancing is available, its base-vertex form must exist as well, or an instanced draw
    // with a base vertex would have no call to use. Without instancing the plain form is enough.
    caps.hasBaseVertex = gl.glDrawElementsBaseVertex && (!caps.hasInstancing || gl.glDrawElementsInstancedBaseVertex);
    caps.hasCoverageSampling = HasExtension("GL_NV_coverage_sample");
    // Tests level 4 exactly, since ">= 4" would also admit levels 5 to 7.
    caps.hasTessellation = (level == 4 || level >= 8) && gl.glPatchParameteri;
    // Runs before the translation tables are built, so they are filled from the final record.
    DropFeaturesWithoutEntryPoints(caps);

    m_Translation->Init(caps, level);
}

// Fills the table in five steps, from plain names to extension fallbacks. The context must be
// current and m_Caps must point at a live record, because the last step writes the level into it.
// A repeated call starts from an empty table, so no pointer of an earlier context survives.
void ApiGLES::LoadEntryPoints(int level)
{
    gl = GLESEntryPointTable();
    ForgetGLProcContextFeatures();

    // 1. Direct names on every level; the debug slots are named by level in 4.
#define VELKA_GLES_RESOLVE(name, ret, params, args, kinds) ResolveSlot(gl.name, #name);
    // Expands to one ResolveSlot per entry of the list that also declares the members of
    // GLESEntryPointTable, so an entry added to that list gets both its slot and its lookup.
    VELKA_GLES_ENTRY_POINTS(VELKA_GLES_RESOLVE)
#undef VELKA_GLES_RESOLVE
    gl.glObjectLabel = nullptr;
    // FillSlot skips a slot that is set. Without clearing these seven, a pointer found under the
    // plain name in step 1 would stay on an ES level and the KHR name would never be tried.
    gl.glGetObjectLabel = nullptr;
    gl.glPushDebugGroup = nullptr;
    gl.glPopDebugGroup = nullptr;
    gl.glDebugMessageControl = nullptr;
    gl.glDebugMessageCallback = nullptr;
    gl.glDebugMessageInsert = nullptr;
    FillSlot(gl.glPatchParameteri, "glPatchParameteriOES");
    FillSlot(gl.glPatchParameteri, "glPatchParameteriEXT");
    FillSlot(gl.glPatchParameterfv, "glPatchParameterfvOES");
    FillSlot(gl.glPatchParameterfv, "glPatchParameterfvEXT");

    // 2. Direct-state-access EXT names, without an extension check.
    FillSlot(gl.glTextureStorage1D, "glTextureStorage1DEXT");
    // These fill only what the core names left empty. The glCreate* slots get no EXT fallback, so
    // a context with just the EXT functions can satisfy extDsa but not fullDsa in
    // DropFeaturesWithoutEntryPoints.
    FillSlot(gl.glTextureStorage2D, "glTextureStorage2DEXT");
    FillSlot(gl.glTextureStorage2DMultisample, "glTextureStorage2DMultisampleEXT");
    FillSlot(gl.glTextureStorage3D, "glTextureStorage3DEXT");
    FillSlot(gl.glTextureStorage3DMultisample, "glTextureStorage3DMultisampleEXT");
    FillSlot(gl.glTextureSubImage1D, "glTextureSubImage1DEXT");
    FillSlot(gl.glTextureSubImage2D, "glTextureSubImage2DEXT");
    FillSlot(gl.glTextureSubImage3D, "glTextureSubImage3DEXT");
    FillSlot(gl.glTextureBuffer, "glTextureBufferEXT");
    FillSlot(gl.glTextureBufferRange, "glTextureBufferRangeEXT");
    FillSlot(gl.glTextureParameteri, "glTextureParameteriEXT");
    FillSlot(gl.glTextureParameteriv, "glTextureParameterivEXT");
    FillSlot(gl.glTextureParameteriiv, "glTextureParameteriiEXT");
    FillSlot(gl.glTextureParameteriuiv, "glTextureParameteriuiEXT");
    FillSlot(gl.glTextureParameterf, "glTextureParameterfEXT");
    FillSlot(gl.glTextureParameterfv, "glTextureParameterfvEXT");
    FillSlot(gl.glCompressedTextureSubImage1D, "glCompressedTextureSubImage1DEXT");
    FillSlot(gl.glCompressedTextureSubImage2D, "glCompressedTextureSubImage2DEXT");
    FillSlot(gl.glCompressedTextureSubImage3D, "glCompressedTextureSubImage3DEXT");
    FillSlot(gl.glCopyTextureSubImage1D, "glCopyTextureSubImage1DEXT");
    FillSlot(gl.glCopyTextureSubImage2D, "glCopyTextureSubImage2DEXT");
    FillSlot(gl.glCopyTextureSubImage3D, "glCopyTextureSubImage3DEXT");
    FillSlot(gl.glGenerateTextureMipmap, "glGenerateTextureMipmapEXT");
    FillSlot(gl.glGetCompressedTextureImage, "glGetCompressedTextureImageEXT");
    FillSlot(gl.glGetTextureImage, "glGetTextureImageEXT");
    FillSlot(gl.glGetTextureLevelParameterfv, "glGetTextureLevelParameterfvEXT");
    FillSlot(gl.glGetTextureLevelParameteriv, "glGetTextureLevelParameterivEXT");
    FillSlot(gl.glGetTextureLevelParameteriiv, "glGetTextureLevelParameteriivEXT");
    FillSlot(gl.glGetTextureLevelParameteriuiv, "glGetTextureLevelParameteriuivEXT");
    FillSlot(gl.glGetTextureParameterfv, "glGetTextureParameterfvEXT");
    FillSlot(gl.glGetTextureParameteriv, "glGetTextureParameterivEXT");
    FillSlot(gl.glNamedBufferData, "glNamedBufferDataEXT");
    FillSlot(gl.glNamedBufferSubData, "glNamedBufferSubDataEXT");
    FillSlot(gl.glFlushMappedNamedBufferRange, "glFlushMappedNamedBufferRangeEXT");
    FillSlot(gl.glMapNamedBufferRange, "glMapNamedBufferRangeEXT");
    FillSlot(gl.glUnmapNamedBuffer, "glUnmapNamedBufferEXT");
    FillSlot(gl.glCheckNamedFramebufferStatus, "glCheckNamedFramebufferStatusEXT");
    FillSlot(gl.glGetNamedFramebufferParameteriv, "glGetNamedFramebufferParameterivEXT");
    FillSlot(gl.glGetNamedFramebufferAttachmentParameteriv, "glGetNamedFramebufferAttachmentParameterivEXT");
    FillSlot(gl.glNamedRenderbufferStorage, "glNamedRenderbufferStorageEXT");
    FillSlot(gl.glNamedRenderbufferStorageMultisample, "glNamedRenderbufferStorageMultisampleEXT");

    // 3. Multisampling: the EXT storage entry point wins over the core one.
    typedef decltype(gl.glRenderbufferStorageMultisample) RenderbufferStorageMultisampleProc;
    // Assigned only when the lookup succeeds, so a driver without the EXT name keeps the core
    // pointer from step 1.
    if (auto ext = reinterpret_cast<RenderbufferStorageMultisampleProc>(GetGLProcAddress("glRenderbufferStorageMultisampleEXT")))
        gl.glRenderbufferStorageMultisample = ext;
    FillSlot(gl.glFramebufferTexture2DMultisampleEXT, "glFramebufferTexture2DMultisampleEXT");
    // The IMG, APPLE and NV names are tried in that order, and only if neither the core nor the
    // EXT name resolved.
    FillSlot(gl.glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleIMG");
    FillSlot(gl.glFramebufferTexture2DMultisampleEXT, "glFramebufferTexture2DMultisampleIMG");
    FillSlot(gl.glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleAPPLE");
    FillSlot(gl.glResolveMultisampleFramebufferAPPLE, "glResolveMultisampleFramebufferAPPLE");
    FillSlot(gl.glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleNV");
    FillSlot(gl.glAlphaFuncQCOM, "glAlphaFuncQCOM");

    // 4. Debugging and queries.
    if (IsESLevel(level))
    {
        // On ES the debug extension exports its functions with a KHR suffix, while desktop GL uses
        // the plain names of the other branch.
        FillSlot(gl.glDebugMessageControl, "glDebugMessageControlKHR");
        FillSlot(gl.glDebugMessageCallback, "glDebugMessageCallbackKHR");
        FillSlot(gl.glDebugMessageInsert, "glDebugMessageInsertKHR");
        FillSlot(gl.glObjectLabel, "glObjectLabelKHR");
        FillSlot(gl.glGetObjectLabel, "glGetObjectLabelKHR");
        FillSlot(gl.glPushDebugGroup, "glPushDebugGroupKHR");
        FillSlot(gl.glPopDebugGroup, "glPopDebugGroupKHR");
    }
    else
    {
        FillSlot(gl.glDebugMessageControl, "glDebugMessageControl");
        FillSlot(gl.glDebugMessageCallback, "glDebugMessageCallback");
        FillSlot(gl.glDebugMessageInsert, "glDebugMessageInsert");
        FillSlot(gl.glObjectLabel, "glObjectLabel");
        FillSlot(gl.glGetObjectLabel, "glGetObjectLabel");
        FillSlot(gl.glPushDebugGroup, "glPushDebugGroup");
        FillSlot(gl.glPopDebugGroup, "glPopDebugGroup");
    }
    // Last resort on both ES and other levels. It covers only the three message functions; labels
    // and groups have no ARB fallback here.
    FillSlot(gl.glDebugMessageControl, "glDebugMessageControlARB");
    FillSlot(gl.glDebugMessageCallback, "glDebugMessageCallbackARB");
    FillSlot(gl.glDebugMessageInsert, "glDebugMessageInsertARB");
    FillSlot(gl.glPushGroupMarkerEXT, "glPushGroupMarkerEXT");
    FillSlot(gl.glPopGroupMarkerEXT, "glPopGroupMarkerEXT");
    FillSlot(gl.glLabelObjectEXT, "glLabelObjectEXT");
    FillSlot(gl.glGetObjectLabelEXT, "glGetObjectLabelEXT");
    FillSlot(gl.glGenQueries, "glGenQueriesEXT");
    FillSlot(gl.glDeleteQueries, "glDeleteQueriesEXT");
    FillSlot(gl.glBeginQuery, "glBeginQueryEXT");
    FillSlot(gl.glEndQuery, "glEndQueryEXT");
    FillSlot(gl.glQueryCounter, "glQueryCounterEXT");
    FillSlot(gl.glGetQueryObjectui64v, "glGetQueryObjectui64vEXT");
    FillSlot(gl.glGetQueryObjectuiv, "glGetQueryObjectuivEXT");
    // The NV names come after the EXT ones above and so serve only drivers that lack those.
    FillSlot(gl.glQueryCounter, "glQueryCounterNV");
    FillSlot(gl.glGetQueryObjectui64v, "glGetQueryObjectui64vNV");

    // 5. Extension fallbacks ("no-extensions" makes every HasExtension false).
    m_Caps->level = level; // HasExtension reads the level
    // From here on a name is looked up only if the context lists its extension. HasExtension
    // itself calls through glGetString, glGetIntegerv and glGetStringi, so this step can't move
    // ahead of step 1.
    if (HasExtension("GL_OES_texture_3D"))
    {
        FillSlot(gl.glTexImage3D, "glTexImage3DOES");
        FillSlot(gl.glTexSubImage3D, "glTexSubImage3DOES");
    }
    if (HasExtension("GL_OES_vertex_array_object"))
    {
        FillSlot(gl.glBindVertexArray, "glBindVertexArrayOES");
        FillSlot(gl.glDeleteVertexArrays, "glDeleteVertexArraysOES");
        FillSlot(gl.glGenVertexArrays, "glGenVertexArraysOES");
    }
    if (HasExtension("GL_EXT_disjoint_timer_query"))
        FillSlot(gl.glGenQueries, "glGenQueriesEXT");
    if (HasExtension("GL_EXT_draw_buffers"))
        FillSlot(gl.glDrawBuffers, "glDrawBuffersEXT");
    else if (HasExtension("GL_NV_draw_buffers"))
        FillSlot(gl.glDrawBuffers, "glDrawBuffersNV");
    if (HasExtension("GL_NV_read_buffer"))
        FillSlot(gl.glReadBuffer, "glReadBufferNV");
    if (HasExtension("GL_NV_framebuffer_blit"))
        FillSlot(gl.glBlitFramebuffer, "glBlitFramebufferNV");
    // The discard call takes the same parameters as glInvalidateFramebuffer (target, count,
    // attachment list), which is why it can stand in that slot.
    if (HasExtension("GL_EXT_discard_framebuffer"))
        FillSlot(gl.glInvalidateFramebuffer, "glDiscardFramebufferEXT");
    if (HasExtension("GL_EXT_map_buffer_range"))
    {
        FillSlot(gl.glMapBufferRange, "glMapBufferRangeEXT");
        FillSlot(gl.glFlushMappedBufferRange, "glFlushMappedBufferRangeEXT");
        // The OES spelling is preferred and EXT is the fallback. The GL_OES_map_buffer block below
        // repeats the OES lookup for drivers that list only that extension.
        FillSlot(gl.glUnmapBuffer, "glUnmapBufferOES");
        FillSlot(gl.glUnmapBuffer, "glUnmapBufferEXT");
    }
    if (HasExtension("GL_OES_map_buffer"))
    {
        FillSlot(gl.glMapBufferOES, "glMapBufferOES");
        FillSlot(gl.glUnmapBuffer, "glUnmapBufferOES");
    }
    if (HasExtension("GL_OES_get_program_binary"))
    {
        FillSlot(gl.glGetProgramBinary, "glGetProgramBinaryOES");
        FillSlot(gl.glProgramBinary, "glProgramBinaryOES");
    }
    if (HasExtension("GL_OES_draw_elements_base_vertex"))
    {
        // Both forms are filled together because Init accepts hasBaseVertex on an instancing
        // context only with the instanced one present.
        FillSlot(gl.glDrawElementsBaseVertex, "glDrawElementsBaseVertexOES");
        FillSlot(gl.glDrawElementsInstancedBaseVertex, "glDrawElementsInstancedBaseVertexOES");
    }
    else if (HasExtension("GL_EXT_draw_elements_base_vertex"))
    {
        FillSlot(gl.glDrawElementsBaseVertex, "glDrawElementsBaseVertexEXT");
        FillSlot(gl.glDrawElementsInstancedBaseVertex, "glDrawElementsInstancedBaseVertexEXT");
    }
    // Lets a level 1 context offer hasTextureStorage, for which Init checks the same extension.
    if (HasExtension("GL_EXT_texture_storage"))
    {
        FillSlot(gl.glTexStorage2D, "glTexStorage2DEXT");
        FillSlot(gl.glTexStorage3D, "glTexStorage3DEXT");
    }
    if (HasExtension("GL_KHR_blend_equation_advanced"))
        FillSlot(gl.glBlendBarrierKHR, "glBlendBarrierKHR");
    else if (HasExtension("GL_NV_blend_equation_advanced"))
        FillSlot(gl.glBlendBarrierKHR, "glBlendBarrierNV");
}

// Compares whole names, and walks the driver's list on every call without keeping a result, so it
// suits start-up rather than per-draw code. The "no-extensions" switch and a null name both give
// false.
bool ApiGLES::HasExtension(const char* name) const
{
    if (HasARGV("no-extensions") || !name)
        return false;
    // Level 1 has no indexed query and returns all names in one string. The other levels go entry
    // by entry, because a core profile no longer accepts GL_EXTENSIONS in glGetString.
    if (m_Caps->level == 1)
    {
        if (!gl.glGetString)
            return false;
        return ExtensionListContains(reinterpret_cast<const char*>(gl.glGetString(GL_EXTENSIONS)), name);
    }
    if (!gl.glGetIntegerv || !gl.glGetStringi)
        return false;
    // Starts at 0 so that a query that writes nothing leaves the loop without a pass and the
    // answer false.
    GLint count = 0;
    gl.glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i)
    {
        const GLubyte* entry = gl.glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i));
        if (entry && std::strcmp(reinterpret_cast<const char*>(entry), name) == 0)
            return true;
    }
    return false;
}

// Doesn't look at the "no-extensions" switch, so it can list names for which HasExtension answers
// false.
VelkaStr ApiGLES::GetExtensionsString() const
{
    VelkaStr result;
    if (m_Caps->level == 1)
    {
        if (gl.glGetString)
            if (const GLubyte* list = gl.glGetString(GL_EXTENSIONS))
                result = reinterpret_cast<const char*>(list);
        return result;
    }
    if (!gl.glGetIntegerv || !gl.glGetStringi)
        return result;
    GLint count = 0;
    gl.glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i)
    {
        // The blank is added before the entry is tested. Two names give " GL_A GL_B", and a null
        // entry leaves a lone blank.
        result += ' ';
        if (const GLubyte* entry = gl.glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)))
            result += reinterpret_cast<const char*>(entry);
    }
    return result;
}

// For names with a single value only: one such as GL_VIEWPORT writes four integers and would run
// past the local variable. GL writes nothing for a name it rejects, so the answer is then 0, which
// Init's counts take as "none".
GLint ApiGLES::GetInteger(GLenum name) const
{
    GLint value = 0;
    if (gl.glGetIntegerv)
        gl.glGetIntegerv(name, &value);
    return value;
}

// The text belongs to the driver, so the caller must not free or change it.
const char* ApiGLES::GetDriverString(int index) const
{
    if (!gl.glGetString || index < 0 || index > 3)
        return "";
    // The four enums are consecutive from GL_VENDOR, so index 1 gives GL_RENDERER. Index 3 gives
    // GL_EXTENSIONS, which a core profile answers with null, turned into "" below.
    const GLubyte* text = gl.glGetString(static_cast<GLenum>(GL_VENDOR + index));
    return text ? reinterpret_cast<const char*>(text) : "";
}
