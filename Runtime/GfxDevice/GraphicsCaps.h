#pragma once
// What the graphics device can do: one process-wide record, filled by the
// device being created and read directly by every subsystem afterwards.
// Threading: written only on the thread that creates the device, before the
// render thread starts; read from any thread without a lock afterwards.
// Ownership: the global lives from start-up to exit; the strings are under
// kMemString. Nothing here fails.
#include <cstdint>

#include "Runtime/Core/Containers/VelkaStr.h"

constexpr int kTexFormatTotalCount = 62;
constexpr int kRTFormatCount = 22;
constexpr int kDepthFormatCount = 3;
constexpr int kRTFormatDepth = 1;

// Filled only by the legacy OpenGL device.
struct GraphicsCapsLegacyGL
{
    int glVersion = 0;        // the OpenGL version times ten
    int maxVertexAttribs = 0; // at most 16
    int maxTexCoords = 0;     // texture coordinate sets, at most 8
    int maxSamples = 1;
    bool isNVIDIA = false;
    bool isATI = false;
    bool isIntel = false;
    bool isNotATI = false;
    bool hasSeamlessCubeMap = false;
    bool hasNVBlendSquare = false;
    bool hasMapBufferRange = false;
    bool hasBufferInvalidation = false;
    bool hasFramebufferBlit = false;
    bool reserved = false; // cleared by the device, read by nobody
};

// Filled only by the Direct3D 11 device.
struct GraphicsCapsD3D11
{
    int featureLevel = 0; // 0 to 5
    bool typelessDepthAt9x = false;
    bool stripPartialPrecisionAt9x = false;
    bool rasterStateFlag = false;
};

// Filled only by the OpenGL devices; their layer owns the rest of its layout.
struct GraphicsCapsGL
{
    int contextLevel = 0;
    bool isES2Compatible = false;
    bool isES3Compatible = false;
    bool hasExtensionPack = false;
    int majorVersion = 0;
    int minorVersion = 0;
    // Platform words the shader loader accepts, each with its trailing blank
    // ("glcore ", "gles ", "gles3 ").
    static constexpr int kMaxShaderRendererNames = 10;
    const char* shaderRendererNames[kMaxShaderRendererNames] = {};
    int shaderRendererNameCount = 0;
};

struct GraphicsCaps
{
    GraphicsCaps();

    // Sets the deferred-lighting and deferred-shading flags; asks the
    // physical memory every time. Run once the chosen device is installed.
    void DeriveDeferredSupport();

    // Samples a render texture gets: the requested count halved until the
    // format's mask (its sRGB one when asked) and the depth format's mask both
    // allow it, never below 1; 1 without multisampled render targets.
    int GetMultisampleCount(int requested, int renderTextureFormat, int depthFormat, bool sRGB) const;

    // Identity.
    VelkaStr rendererString;      // graphicsDeviceName
    VelkaStr vendorString;        // graphicsDeviceVendor
    VelkaStr driverVersionString; // the API's version text
    VelkaStr fixedVersionString;  // graphicsDeviceVersion
    VelkaStr driverLibraryString; // the driver text
    int vendorID = 0;
    int rendererID = 0;

    // Levels and limits.
    int shaderCaps = 20;                    // graphicsShaderLevel
    uint32_t defaultStreamChannelsMask = 4; // ShaderChannel bits with default streams
    float videoMemoryMB = 16.0f;            // graphicsMemorySize
    bool usesOpenGLTextureCoords = false;
    bool needsHalfTexelOffset = false;
    int maxVSyncInterval = 0;
    int maxAnisoLevel = 1;
    int maxTexUnits = 8;
    int maxTexImageUnits8 = 1;
    int maxTexImageUnits = 1;
    int maxTextureSize = 256;
    int maxCubeMapSize = 64;
    int maxRenderTextureSize = 128; // maxRenderbufferSize
    int maxMRTs = 1;                // supportedRenderTargetCount

    // Feature flags.
    bool hasBlendingOnMRT = false;
    bool hasAnisoFilter = false;
    bool hasMipLevelBias = false;
    bool glFlag0 = false;
    bool hasStereoscopic3D = false;
    bool hasMultiSampleRenderTargets = false;
    bool glRenderTextureFlag = false;
    bool cameraFlag0 = false;
    bool hasMultiplicativeBlend = false;
    bool hasSeparateAlphaBlend = false;
    bool hasBlendSub = false;
    bool hasBlendMinMax = false;
    bool hasBlendLogicOps = false;
    bool hasBlendAdvanced = false; // blend operations 21-35
    bool glFlag1 = false;
    bool glFlag2 = false;
    bool hasS3TCCompression = false;
    bool hasVertexTextures = false;
    bool hasTimerQuery = false;
    bool hasAutoMipMapGeneration = false;

    // Format tables.
    bool supportsTextureFormat[kTexFormatTotalCount] = {};
    bool supportsRenderTextureFormat[kRTFormatCount] = {};
    bool glRenderTextureFormats[kRTFormatCount] = {};
    uint32_t msaaMaskLinear[kRTFormatCount] = {};
    uint32_t msaaMaskSRGB[kRTFormatCount] = {};
    uint32_t msaaMaskDepth[kDepthFormatCount] = {};

    // Further flags and values.
    bool glCameraFlag0 = false;
    bool hasNativeQuad = false;
    bool has3DTexture = false;
    int npotTextures = 0; // npotSupport: 0 none, 1 restricted, 2 full
    // Under restricted NPOT support block-compressed textures also need power-of-two sides.
    bool compressedNeedsPowerOfTwo = true;
    // The DXT formats are supported; without them texture loading does not compress.
    bool supportsDXTFormats = false;
    int npotRenderTextures = 0; // supportsImageEffects
    bool textureFlag0 = false;
    bool hasSRGBReadWrite = false;
    bool hasComputeShader = false; // supportsComputeShaders
    bool hasInstancing = false;
    bool clearIsLimitedToViewport = true;
    bool splashScreenFlag = false;
    bool hasRenderToTexture = false;
    bool hasRenderToCubemap = false;
    bool hasRandomWriteTarget = false;
    bool hasStencil = false;
    bool has16BitDepthTexture = true;
    bool hasPackedDepthStencil = false;
    bool hasNativeDepthTexture = false;
    bool hasStencilInDepthTexture = false;
    bool hasNativeShadowMap = false;
    bool hasDeferredAndShadowPaths = true;
    bool glCameraFlag1 = false;
    bool glCameraFlag2 = false;
    bool hasTwoSidedStencil = false;
    bool cameraFlag1 = true;
    bool hasGPUSkinning = false;
    bool hasHalfFloatVertexData = false;
    bool hasByteVertexChannels = false;
    bool needsToSwizzleVertexColors = false; // vertex colours in BGRA byte order
    bool fontFlag0 = false;
    bool cameraFlag2 = false;
    bool shaderFlag0 = true;
    bool immediateUsesDynamicVBO = false;
    bool useGenericVertexAttributes = false;
    bool hasPrePassRenderLoop = false;  // hasDeferredLighting
    bool hasDeferredRenderLoop = false; // hasDeferredShading
    int hasSparseTextures = 0;          // 0 none, 1 tier 1, 2 higher
    bool glCameraFlag3 = false;
    bool disableFullScreenAntiAliasing = false;
    bool renderTextureFlag0 = false;
    bool cubemapsCannotHaveMips = false;
    bool volumeTexturesCannotHaveMips = false;
    bool d3d11ClearedFlag = false;
    bool cameraFlag3 = false;
    bool glFlag3 = false;
    bool glFlag4 = false;
    bool noINTZ = false;
    bool cameraFlag4 = false;
    bool isMobileGPU = false;
    bool supportsRandomWriteFormat[kRTFormatCount] = {}; // indexed by RenderTextureFormat

    // Read by the cameras and render loops.
    bool hasMultisampledImageEffects = false;
    bool hasMixedBitDepthMRT = false;
    bool clearColorUnderSkybox = false;
    bool needsDepthTextureForShadows = false;
    bool forbidsSoftShadows = false; // hard shadows only
    bool hasRGBMLightmaps = false;
    bool prefersNoOpaqueDepthSorting = false;
    // Render textures.
    bool hasRenderTargetMips = false;
    bool hasVolumeRenderTargets = false;
    bool canSampleDepthRenderTexture = false;
    bool forbidsDepthOfColorRenderTexture = false; // no sampling of a colour target's depth
    bool canSampleMultisampledSurfaces = false;    // no resolve surface needed
    bool renderTexturesUpright = false;            // no projection flip for render textures
    bool hasFloatFiltering = false;
    bool hasHalfFloatFiltering = false;
    // Read by the shadow-map set-up: shadows collected into a screen-space
    // mask (without it a directional light gets one cascade), point-light
    // maps in four 8-bit channels only, and the texture and render-texture
    // bytes the device holds (their sum is what the map budget counts as used).
    bool hasScreenSpaceShadowCollection = false;
    // The deferred loops: G-buffer targets 0 and 1 stay linear, the base pass
    // draws its own depth texture, forward objects' depth is drawn with a
    // depth bias, the depth resolve of renderer 1.
    bool gbufferIsLinear = false;
    bool hasBasePassDepth = false;
    bool deferredForwardDepthBias = false;
    bool deferredDepthResolve = false;
    bool needs8BitCubeShadowMaps = false;
    // Shadow-map filtering: keep bilinear on a hard-shadowed depth map
    // without screen-space collection; point filtering only.
    bool keepsShadowMapFiltering = false;
    bool forbidsFilteredShadowMaps = false;
    int64_t usedTextureMemoryBytes = 0;
    int64_t usedRenderTextureMemoryBytes = 0;

    // Direct3D 9 shader versions, major in the high byte and minor in the
    // low one; 0 when there is none (and until that back end exists).
    uint16_t d3dVertexShaderVersion = 0;
    uint16_t d3dPixelShaderVersion = 0;

    // Blocks of one back end each: legacyGL.glVersion is the legacy device's
    // OpenGL version, gl the OpenGL ES / core device's section.
    GraphicsCapsLegacyGL legacyGL;
    GraphicsCapsD3D11 d3d11;
    GraphicsCapsGL gl;
};

extern GraphicsCaps gGraphicsCaps;

// Empties the five strings of gGraphicsCaps and gives back their storage;
// numbers and flags stay. Device shutdown calls it.
void ReleaseGraphicsCapsStrings();

// Empty when the GPU meets the minimum of the renderer, else the message
// start-up ends with. The first form asks about the running device (none
// passes).
VelkaStr GetGpuRequirementsMessage();
VelkaStr GetGpuRequirementsMessage(const GraphicsCaps& caps, int renderer);
