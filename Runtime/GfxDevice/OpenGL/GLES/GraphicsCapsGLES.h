#pragma once
// The GLES part of the capability record as far as the API object, its
// cache, tables and helpers read it: the GL level first, then one answer per
// optional path. ApiGLES::Init fills it from the level and from the entry
// points that resolved (a feature whose entry point stayed empty is absent).
//
// Threading: main thread only. Ownership: plain data, owned by whoever holds
// it (the device; tests make their own). Errors: none.
#include <cstdint>

struct GraphicsCapsGLES
{
    int level = 0; // 1 ES 2.0, 2 ES 3.0, 3 ES 3.1, 4 ES 3.1 + AEP, 6-13 core 3.2-4.5

    bool isMali = false;
    bool hasSeparateDrawRead = false; // GL_DRAW_FRAMEBUFFER and GL_READ_FRAMEBUFFER
    bool has3DTextures = false;
    bool hasTextureStorage = false;
    bool hasSRGB = false;
    bool hasS3TCSRGB = false;
    bool hasPVRTCSRGB = false;
    int swizzleMode = 0; // 2 texture swizzle, 1 BGRA8888 only, 0 neither
    bool hasNonLinearDepth = false;
    bool hasPackedDepthStencil = false; // also two-sided stencil
    bool has24BitDepth = false;
    bool hasCopyBuffer = false;
    bool hasSRGBWriteControl = false;
    bool hasMultisample = false;
    bool hasSeamlessCubemap = false;
    bool hasPolygonMode = false;
    bool hasSamplerObjects = false;
    int textureUnitCount = 8;
    bool hasQueryBuffer = false;
    bool hasIndirectParameter = false;
    bool hasIndirectDraw = false;
    bool hasCompute = false;
    int uniformBufferCount = 0;
    int transformFeedbackCount = 0;
    int shaderStorageCount = 0;
    int atomicCounterCount = 0;
    bool hasVertexArrayObject = false;
    int attributeCount = 8;
    bool hasDebugLabel = false;
    int directStateAccess = 0; // 2 core or ARB, 1 EXT, 0 bind to edit
    bool hasRetrievableBinary = false;
    bool hasAnisotropic = false;
    float maxAnisotropy = 1.0f;
    bool hasMipBias = false;
    bool hasBaseLevel = false;
    bool hasMaxLevel = false;
    bool hasMultisampleRenderbuffer = false;
    bool hasFramebufferBlit = false;
    bool hasBlitScaled = false;
    bool hasClearDepthf = false;
    bool hasInstancing = false;
    bool hasBaseVertex = false;
    bool hasCoverageSampling = false;
    bool hasTessellation = false;

    // Filled by QueryGraphicsCapsGLES from the driver strings and extensions.
    bool clamped = false; // "force-clamped": only what the level guarantees
    int glMajorVersion = 0;
    int glMinorVersion = 0;
    int esMajorVersion = 0;
    int maxSamples = 1;
    int defaultColorFormat = 0; // 4 on an ES 5-6-5 back buffer
    bool isPowerVR = false;
    bool isAdreno = false;
    bool isTegra = false;
    bool isIntel = false;
    bool isAMD = false;
    bool isVivante = false;
    bool isPowerVROrAdreno = false;
    bool isAdrenoQuirk = false;
    bool isPowerVROrMali = false;
    bool isMaliQuirk = false;
    bool hasHighpFragment = false;
    bool hasUniformBuffers = false;
    bool useUniformBufferBones = false;
    bool hasProgramBinary = false;
    bool hasMRT = false;
    bool hasMapBuffer = false;
    bool hasMapBufferRange = false;
    bool hasHalfRenderTarget = false;
    bool hasFloatRenderTarget = false;
    bool hasTimerQuery = false;
    bool isCoreProfile = false;
    bool isNotCore = true;
    bool hasRenderToTextureMSAA = false;
    uint32_t maxSamplesQuery = 0;
    bool hasGeometryShaders = false;
    bool hasAdvancedBlend = false;
    bool hasAdvancedBlendCoherent = false;
    bool hasSRGBDecode = false;
    bool hasES2Compatibility = false;
    bool hasES3Compatibility = false;
    bool hasES31Compatibility = false;
    bool hasInvalidateFramebuffer = false;
    bool requiresDrawBufferNone = false;
    // Driver flags no detection sets yet: targets bound as soon as they are
    // set, and sRGB writes only into sRGB targets (or the back buffer).
    bool requiresEagerTargetBinding = false;
    bool sRGBWriteNeedsSRGBTarget = false;
    bool hasTextureStorageES2 = false;
    bool hasHalfFloatLinear = false;
    bool hasFloatLinear = false;
    bool hasMultisampleTextures = false;
    bool hasMultiDrawIndirect = false;
    bool hasStencilTexturing = false;
    bool hasDisjointTimerQuery = false;
    bool hasImplementationColorRead = false;
    bool hasInternalFormatQuery2 = false;
    bool hasVertexTextures = false;
    int maxUniformBlockSize = 0;
    int maxVertexUniformComponents = 0;
    uint32_t halfFloatType = 0;
    uint32_t sRGBAlphaFormat = 0;
    int bufferUploadTarget = 1; // 2 copy-write target, 1 array buffer
};

struct GraphicsCaps;
class ApiGLES;

// The GLES section of the process-wide capability record (the device's).
extern GraphicsCapsGLES* gGraphicsCapsGLES;

// Fills the shared record and the GLES section from the level, the driver
// strings, the integer limits and the extension list; prints the driver
// lines. Render-texture formats are the probe's.
void QueryGraphicsCapsGLES(ApiGLES& api, GraphicsCaps& caps, GraphicsCapsGLES& capsGLES, int level);
// Which render-texture formats a 16 x 16 framebuffer completes with.
void ProbeRenderTextureFormatsGLES(ApiGLES& api, GraphicsCaps& caps);
bool ProbeRenderTextureFormat(ApiGLES& api, const GraphicsCaps& caps, int renderTextureFormat);
