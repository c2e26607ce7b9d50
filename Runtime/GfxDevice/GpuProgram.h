#pragma once
// GPU programs: the base of every program object, the prefix vocabulary of
// program texts, which renderer accepts which text, the creators that the
// back ends fill for their program kinds (entries of GfxDeviceHooks), and
// the text utilities the OpenGL programs use.
// Threading: the support test and creation run on the thread that owns the
// device; the creators are installed at start-up on the main thread.
// Ownership: programs are made and deleted by the device (kMemGfxDevice);
// CreateGpuProgramOutput owns its parameters and channel assigns.
// Errors: program text is outside data; an unknown or empty text is logged
// and answered with null, never a crash.
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Containers/VelkaStr.h"

class GfxDevice;
class GpuProgramParameters;
struct ChannelAssigns;

class GpuProgram
{
public:
    virtual ~GpuProgram() {}
    virtual void ApplyGpuProgram(const GpuProgramParameters& params, const uint8_t* buffer) = 0;
    virtual bool IsSupported() const { return !m_NotSupported; }

    int m_ImplementationID = -1; // set by derived programs
    bool m_NotSupported = false;
    bool m_Flag = false;
    int m_Reserved = 0;
};

// What CreateGpuProgram hands back besides the program; both parts are made
// on demand and deleted with the output.
struct CreateGpuProgramOutput
{
    CreateGpuProgramOutput() = default;
    CreateGpuProgramOutput(const CreateGpuProgramOutput&) = delete;
    CreateGpuProgramOutput& operator=(const CreateGpuProgramOutput&) = delete;
    ~CreateGpuProgramOutput();

    GpuProgramParameters& CreateParams();
    ChannelAssigns& CreateChannelAssigns();
    GpuProgramParameters* GetParams() const { return m_Params; }
    ChannelAssigns* GetChannelAssigns() const { return m_ChannelAssigns; }

private:
    GpuProgramParameters* m_Params = nullptr;
    ChannelAssigns* m_ChannelAssigns = nullptr;
};

// Kinds of program text, in the order their prefixes are tested; one list
// gives the enum and the prefix table so they cannot drift apart.
#define VELKA_GPU_PROGRAM_SOURCE_LIST(X)   \
    X(GLSL, "!!GLSL")                      \
    X(GLES31AEP, "!!GLES31AEP")            \
    X(GLES31, "!!GLES31")                  \
    X(GLES3, "!!GLES3")                    \
    X(GLES, "!!GLES")                      \
    X(GL3x, "!!GL3x")                      \
    X(GL4x, "!!GL4x")                      \
    X(D3D9Vertex20, "vs_2_0")              \
    X(D3D9Vertex30, "vs_3_0")              \
    X(D3D9Pixel20, "ps_2_0")               \
    X(D3D9Pixel30, "ps_3_0")               \
    X(D3D11VertexLevel9, "vs_4_0_level_9") \
    X(D3D11PixelLevel9, "ps_4_0_level_9")  \
    X(D3D11VertexDX11, "vs_dx11")          \
    X(D3D11Vertex40, "vs_4_0")             \
    X(D3D11Vertex50, "vs_5_0")             \
    X(D3D11PixelDX11, "ps_dx11")           \
    X(D3D11Pixel40, "ps_4_0")              \
    X(D3D11Pixel50, "ps_5_0")              \
    X(D3D11Geometry40, "gs_4_0")           \
    X(D3D11Geometry50, "gs_5_0")           \
    X(D3D11Hull, "hs_5_0")                 \
    X(D3D11Domain, "ds_5_0")               \
    X(AgalVertex, "agal_vs")               \
    X(AgalPixel, "agal_ps")                \
    X(MetalVertex, "metal_vs")             \
    X(MetalFragment, "metal_fs")           \
    X(ARBVertex, "!!ARBvp1.0")             \
    X(ARBVertex30, "3.0-!!ARBvp1.0")       \
    X(ARBFragment, "!!ARBfp1.0")           \
    X(ARBFragment30, "3.0-!!ARBfp1.0")

enum GpuProgramSource : int32_t
{
    kGpuProgramSourceUnknown = 0,
#define VELKA_SOURCE_ENUM(name, prefix) kGpuProgramSource##name,
    VELKA_GPU_PROGRAM_SOURCE_LIST(VELKA_SOURCE_ENUM)
#undef VELKA_SOURCE_ENUM
    kGpuProgramSourceError, // the whole text is "!!error"
    kGpuProgramSourceCount
};

// The kind of the text and the length of its prefix (0 for unknown texts;
// the whole length for "!!error"). A null text is unknown.
GpuProgramSource GetGpuProgramSource(const char* text, size_t length, size_t* prefixLength);
// The prefix of a kind; "" for unknown, "!!error" for the error marker.
const char* GetGpuProgramSourcePrefix(GpuProgramSource source);

// The program objects the back ends make. The base CreateGpuProgram calls
// the kind's creator in GfxDeviceHooks' gpuProgramCreators; with none
// installed it makes nothing and says nothing.
enum GpuProgramCreatorKind : int32_t
{
    kGpuProgramCreatorLegacyGLSL = 0,
    kGpuProgramCreatorGLES,
    kGpuProgramCreatorD3D9Vertex,
    kGpuProgramCreatorD3D9Pixel,
    kGpuProgramCreatorD3D11Vertex,
    kGpuProgramCreatorD3D11Pixel,
    kGpuProgramCreatorD3D11Geometry,
    kGpuProgramCreatorD3D11Hull,
    kGpuProgramCreatorD3D11Domain,
    kGpuProgramCreatorD3D12, // stage 1 vertex, 2 pixel, 3 geometry, 4 hull, 5 domain
    kGpuProgramCreatorCount
};

// text: the whole text for the Direct3D kinds, else the text after the
// prefix. stage: the Direct3D 12 stage, 0 for the other kinds.
using GpuProgramCreatorFunc = GpuProgram* (*)(GpuProgramSource source, const VelkaStr& text, int stage, CreateGpuProgramOutput& output);

// True when the program cannot run on the global device (its renderer, its
// OpenGL level, the Direct3D 11 feature level in the capabilities).
bool IsGpuProgramUnsupportedOnRenderer(const char* text);
// The same decision for a given renderer r, OpenGL level and feature-level index.
bool IsGpuProgramSourceUnsupported(GpuProgramSource source, int renderer, int glLevel, int featureLevel);

// The body of GfxDevice::CreateGpuProgram for the given real device.
GpuProgram* CreateGpuProgramForDevice(GfxDevice& realDevice, const VelkaStr& text, CreateGpuProgramOutput& output);

// The text of every "#ifdef <keyword>" block of source (nested "#if" blocks
// kept inside); rest, when given, receives everything outside those blocks.
// A block without its "#endif" runs to the end of the source.
VelkaStr ExtractIfdefBlocks(const char* keyword, const VelkaStr& source, VelkaStr* rest);

// endsWithIndex0: length > 3 and the name ends with "[0]". True when
// arraySize > 1 or the name ends with "[0]".
bool IsArrayUniformName(const char* name, unsigned length, int arraySize, bool* endsWithIndex0);
