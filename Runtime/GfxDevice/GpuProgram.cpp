/*
 * Recognises a program text by its prefix, decides whether a renderer can take it, and hands it to
 * the creator a back end put in GfxDeviceHooks. GetGpuProgramSource turns the text into a kind;
 * the support test and CreateGpuProgramForDevice both branch on that kind together with the
 * renderer number, the OpenGL level and the Direct3D 11 feature-level index. The prefix table is
 * indexed by the enum, and the code leans on the order of the list as well. The last two functions
 * are text helpers that use none of this state.
 */
#include "Runtime/GfxDevice/GpuProgram.h"

#include <cstring>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

namespace
{
// Indexed by GpuProgramSource: entry 0 is the empty prefix of the unknown kind, entry 1 is
// "!!GLSL", and the error marker closes the table. A kind added to the list gets the same position
// in the enum and here.
constexpr const char* kSourcePrefixes[] = {
    "",
#define VELKA_SOURCE_PREFIX(name, prefix) prefix,
    VELKA_GPU_PROGRAM_SOURCE_LIST(VELKA_SOURCE_PREFIX)
#undef VELKA_SOURCE_PREFIX
        "!!error",
};
static_assert(sizeof(kSourcePrefixes) / sizeof(kSourcePrefixes[0]) == kGpuProgramSourceCount);

constexpr int kRendererOpenGL = 0;
constexpr int kRendererD3D9 = 1;
constexpr int kRendererD3D11 = 2;
constexpr int kRendererNull = 4;
constexpr int kRendererD3D11Alt = 14;
constexpr int kRendererD3D12 = 18;

// Renderer 0, kRendererOpenGL, is not among these: it takes the GLSL kind and is refused the GLES,
// GL3x and GL4x kinds.
bool IsGLRenderer(int r) { return r == 8 || r == 11 || r == 17; }
bool InRange(int v, int low, int high) { return v >= low && v <= high; }

// Kinds that share one renderer rule, so that the support test and creation can switch on a few
// groups instead of on each Direct3D kind.
enum SourceGroup
{
    kGroupOther,
    kGroupD3D9,
    kGroupLevel9,
    kGroupDX11,
    kGroupStage, // geometry, hull, domain
    kGroupNever,
};

// The GLSL, GLES, GL3x and GL4x kinds fall into kGroupOther too; both callers deal with them
// before they ask for a group.
SourceGroup GroupOf(GpuProgramSource s)
{
    switch (s)
    {
    case kGpuProgramSourceD3D9Vertex20:
    case kGpuProgramSourceD3D9Vertex30:
    case kGpuProgramSourceD3D9Pixel20:
    case kGpuProgramSourceD3D9Pixel30: return kGroupD3D9;
    case kGpuProgramSourceD3D11VertexLevel9:
    case kGpuProgramSourceD3D11PixelLevel9: return kGroupLevel9;
    case kGpuProgramSourceD3D11VertexDX11:
    case kGpuProgramSourceD3D11Vertex40:
    case kGpuProgramSourceD3D11Vertex50:
    case kGpuProgramSourceD3D11PixelDX11:
    case kGpuProgramSourceD3D11Pixel40:
    case kGpuProgramSourceD3D11Pixel50: return kGroupDX11;
    case kGpuProgramSourceD3D11Geometry40:
    case kGpuProgramSourceD3D11Geometry50:
    case kGpuProgramSourceD3D11Hull:
    case kGpuProgramSourceD3D11Domain: return kGroupStage;
    case kGpuProgramSourceMetalVertex:
    case kGpuProgramSourceMetalFragment:
    case kGpuProgramSourceARBVertex:
    case kGpuProgramSourceARBVertex30:
    case kGpuProgramSourceARBFragment:
    case kGpuProgramSourceARBFragment30: return kGroupNever;
    default: return kGroupOther;
    }
}

// Knows the Direct3D 11 kinds alone; the Direct3D 9 vertex kinds answer false and are told apart
// where they are created.
bool IsVertexSource(GpuProgramSource s)
{
    return s == kGpuProgramSourceD3D11VertexLevel9 || s == kGpuProgramSourceD3D11VertexDX11 || s == kGpuProgramSourceD3D11Vertex40 ||
           s == kGpuProgramSourceD3D11Vertex50;
}

// An empty creator slot and a creator that fails look the same to the caller: null, with nothing
// logged here.
GpuProgram* CallCreator(GpuProgramCreatorKind kind, GpuProgramSource source, const VelkaStr& text, int stage,
                        CreateGpuProgramOutput& output)
{
    GpuProgramCreatorFunc creator = PeekGfxDeviceHooks().gpuProgramCreators[kind];
    return creator != nullptr ? creator(source, text, stage, output) : nullptr;
}

// One Direct3D 11 stage kind and its Direct3D 12 stage for the later shader stages.
void StageOf(GpuProgramSource s, GpuProgramCreatorKind& kind, int& stage)
{
    // The default case takes whatever is left as a domain program, so the source must come from
    // kGroupStage; another kind would be made as a domain shader without complaint.
    switch (s)
    {
    case kGpuProgramSourceD3D11Geometry40:
    case kGpuProgramSourceD3D11Geometry50: kind = kGpuProgramCreatorD3D11Geometry, stage = 3; return;
    case kGpuProgramSourceD3D11Hull: kind = kGpuProgramCreatorD3D11Hull, stage = 4; return;
    default: kind = kGpuProgramCreatorD3D11Domain, stage = 5; return;
    }
}
} // namespace

// Whoever wants to keep the parameters or channel assigns has to copy them out first: pointers
// from GetParams and GetChannelAssigns die with the output.
CreateGpuProgramOutput::~CreateGpuProgramOutput()
{
    if (m_Params != nullptr)
        VELKA_DELETE(m_Params, kMemGfxDevice);
    if (m_ChannelAssigns != nullptr)
        VELKA_DELETE(m_ChannelAssigns, kMemGfxDevice);
}

// The first call makes the object and later calls return the same one, so several steps of a
// creator can add to one set. GetParams stays null until then.
GpuProgramParameters& CreateGpuProgramOutput::CreateParams()
{
    if (m_Params == nullptr)
        m_Params = VELKA_NEW(GpuProgramParameters, kMemGfxDevice)();
    return *m_Params;
}

ChannelAssigns& CreateGpuProgramOutput::CreateChannelAssigns()
{
    if (m_ChannelAssigns == nullptr)
        m_ChannelAssigns = VELKA_NEW(ChannelAssigns, kMemGfxDevice)();
    return *m_ChannelAssigns;
}

// The first matching prefix wins, so a prefix that begins with another must stand before it in the
// list. "!!GLES31 ..." fails against "!!GLES31AEP", then matches "!!GLES31" with prefix length 8;
// were "!!GLES" tested first, it would be taken for that kind. "vs_4_0_level_9" stands before
// "vs_4_0" for the same reason.
GpuProgramSource GetGpuProgramSource(const char* text, size_t length, size_t* prefixLength)
{
    if (prefixLength != nullptr)
        *prefixLength = 0;
    if (text == nullptr)
        return kGpuProgramSourceUnknown;
    for (int s = kGpuProgramSourceUnknown + 1; s < kGpuProgramSourceError; ++s)
    {
        const size_t n = std::strlen(kSourcePrefixes[s]);
        // The length is compared first, so memcmp stays inside the text, which need not end in a
        // zero.
        if (length >= n && std::memcmp(text, kSourcePrefixes[s], n) == 0)
        {
            if (prefixLength != nullptr)
                *prefixLength = n;
            return static_cast<GpuProgramSource>(s);
        }
    }
    // The marker must be the whole text: "!!error" with anything after it, even a newline, is
    // unknown.
    if (length == 7 && std::memcmp(text, "!!error", 7) == 0)
    {
        if (prefixLength != nullptr)
            *prefixLength = 7;
        return kGpuProgramSourceError;
    }
    return kGpuProgramSourceUnknown;
}

const char* GetGpuProgramSourcePrefix(GpuProgramSource source)
{
    if (source < 0 || source >= kGpuProgramSourceCount)
        return "";
    return kSourcePrefixes[source];
}

// L is the OpenGL level and F the feature-level index. The null renderer refuses nothing, whatever
// the kind.
bool IsGpuProgramSourceUnsupported(GpuProgramSource s, int r, int L, int F)
{
    if (r == kRendererNull)
        return false;
    const bool gl = IsGLRenderer(r);
    switch (s)
    {
    case kGpuProgramSourceGLSL: return r != kRendererOpenGL;
    // The GLES kinds accept a range of levels or a capability that stands in for it. At level 3
    // without the extension pack, GLES31 and GLES3 pass while GLES31AEP is refused.
    case kGpuProgramSourceGLES31AEP: return !gl || (L != 4 && !gGraphicsCaps.gl.hasExtensionPack);
    case kGpuProgramSourceGLES31: return !gl || (L != 3 && L != 4 && !gGraphicsCaps.gl.hasExtensionPack);
    case kGpuProgramSourceGLES3: return !gl || (!InRange(L, 2, 4) && !gGraphicsCaps.gl.isES3Compatible);
    case kGpuProgramSourceGLES: return !gl || (!InRange(L, 1, 4) && !gGraphicsCaps.gl.isES2Compatible);
    // The desktop ranges overlap: level 8 takes GL3x but not GL4x, level 12 takes both.
    case kGpuProgramSourceGL3x: return !gl || !InRange(L, 6, 13);
    case kGpuProgramSourceGL4x: return !gl || !InRange(L, 11, 13);
    default: break;
    }
    switch (GroupOf(s))
    {
    case kGroupD3D9: return r != kRendererD3D9;
    // On Direct3D 11 the feature level splits the two groups at 3: level-9 programs run below it,
    // the others from it upwards. Direct3D 12 takes both groups without a look at F.
    case kGroupLevel9: return (r == kRendererD3D11 && F >= 3) || (r != kRendererD3D11 && r != kRendererD3D12);
    case kGroupDX11:
    case kGroupStage: return (r == kRendererD3D11 && F < 3) || (r != kRendererD3D11 && r != kRendererD3D11Alt && r != kRendererD3D12);
    case kGroupNever: return true;
    default: return false;
    }
}

bool IsGpuProgramUnsupportedOnRenderer(const char* text)
{
    if (text == nullptr)
        return false;
    GfxDevice& device = GetGfxDevice();
    const GpuProgramSource source = GetGpuProgramSource(text, std::strlen(text), nullptr);
    return IsGpuProgramSourceUnsupported(source, device.GetRenderer(), device.GetOpenGLLevel(), gGraphicsCaps.d3d11.featureLevel);
}

// A null answer has two meanings: a recognised kind that this device does not take returns
// quietly, while a text no branch can place ends in a warning at the bottom. The renderer and
// OpenGL level come from the device passed in, the feature level from the global capabilities.
GpuProgram* CreateGpuProgramForDevice(GfxDevice& realDevice, const VelkaStr& text, CreateGpuProgramOutput& output)
{
    size_t prefixLength = 0;
    const GpuProgramSource source = GetGpuProgramSource(text.data(), text.size(), &prefixLength);
    const int r = realDevice.GetRenderer();
    const int L = realDevice.GetOpenGLLevel();
    const int F = gGraphicsCaps.d3d11.featureLevel;
    const bool gl = IsGLRenderer(r);
    // The OpenGL creators receive this copy, with the prefix cut off. For an unknown text the
    // prefix length is 0 and the copy is the whole text.
    const VelkaStr body(text, prefixLength);

    bool makeGLES = false;
    switch (source)
    {
    case kGpuProgramSourceGLSL: return r == kRendererOpenGL ? CallCreator(kGpuProgramCreatorLegacyGLSL, source, body, 0, output) : nullptr;
    case kGpuProgramSourceGLES31AEP:
    case kGpuProgramSourceGLES31: makeGLES = gl && !IsGpuProgramSourceUnsupported(source, r, L, F); break;
    case kGpuProgramSourceGLES3: makeGLES = gl && (InRange(L, 2, 4) || gGraphicsCaps.gl.isES3Compatible); break;
    case kGpuProgramSourceGLES: makeGLES = gl && (InRange(L, 1, 4) || gGraphicsCaps.gl.isES2Compatible); break;
    case kGpuProgramSourceGL3x: makeGLES = gl && InRange(L, 6, 13); break;
    case kGpuProgramSourceGL4x: makeGLES = gl && InRange(L, 11, 13); break;
    case kGpuProgramSourceAgalVertex:
    case kGpuProgramSourceAgalPixel:
    case kGpuProgramSourceMetalVertex:
    case kGpuProgramSourceMetalFragment: return nullptr;
    case kGpuProgramSourceError: printf_console("Shader had programs with errors, disabling subshader\n"); return nullptr;
    default: break;
    }
    // Relies on the GLES and GL kinds standing next to each other in the list; a kind inserted
    // between them would be sent to the GLES creator path too.
    if (source >= kGpuProgramSourceGLES31AEP && source <= kGpuProgramSourceGL4x)
        return makeGLES ? CallCreator(kGpuProgramCreatorGLES, source, body, 0, output) : nullptr;

    // Direct3D programs parse their prefix themselves: they get the whole text.
    switch (GroupOf(source))
    {
    case kGroupD3D9:
    {
        if (r != kRendererD3D9)
            return nullptr;
        const bool vertex = source == kGpuProgramSourceD3D9Vertex20 || source == kGpuProgramSourceD3D9Vertex30;
        return CallCreator(vertex ? kGpuProgramCreatorD3D9Vertex : kGpuProgramCreatorD3D9Pixel, source, text, 0, output);
    }
    case kGroupLevel9:
    case kGroupDX11:
    {
        const bool vertex = IsVertexSource(source);
        const bool level9 = GroupOf(source) == kGroupLevel9;
        // With renderer 2 and F = 2, "vs_4_0_level_9" is created, while "vs_4_0" gives false here,
        // is not Direct3D 12 either, and ends in null.
        const bool d3d11 = r == kRendererD3D11Alt || (r == kRendererD3D11 && (level9 ? F <= 2 : F >= 3));
        if (d3d11)
            return CallCreator(vertex ? kGpuProgramCreatorD3D11Vertex : kGpuProgramCreatorD3D11Pixel, source, text, 0, output);
        // Direct3D 12 has a single creator for all stages, so the stage travels as a number; the
        // Direct3D 11 creators are one per stage and get 0.
        if (r == kRendererD3D12)
            return CallCreator(kGpuProgramCreatorD3D12, source, text, vertex ? 1 : 2, output);
        return nullptr;
    }
    case kGroupStage:
    {
        GpuProgramCreatorKind kind;
        int stage;
        StageOf(source, kind, stage);
        if (r == kRendererD3D11 || r == kRendererD3D11Alt)
            return CallCreator(kind, source, text, 0, output);
        if (r == kRendererD3D12)
            return CallCreator(kGpuProgramCreatorD3D12, source, text, stage, output);
        return nullptr;
    }
    // Unknown texts and the ARB kinds arrive here and are reported below.
    default: break;
    }

    if (text.empty())
    {
        VELKA_WARNING_RETURN("GpuProgram creation error: empty shader string", nullptr);
    }
    // At most ten characters are quoted, so a long program does not flood the log.
    const VelkaStr start(text, 0, 10);
    const VelkaStr message =
        Format("Failed to create a shader variant (starts with '%s'). You probably have precompiled shader asset from an old "
               "Velka version.",
               start.c_str());
    VELKA_WARNING_RETURN(message.c_str(), nullptr);
}

// With keyword "A", the source "x#ifdef A\ny#endif z" gives "\ny" as the result and "x z" as rest:
// the block's text starts right after the keyword, and both directives are dropped.
VelkaStr ExtractIfdefBlocks(const char* keyword, const VelkaStr& source, VelkaStr* rest)
{
    VelkaStr result;
    if (rest != nullptr)
        rest->clear();
    const VelkaStr opener = VelkaStr("#ifdef ") + (keyword != nullptr ? keyword : "");
    size_t copiedUpTo = 0; // end of the previous block's "#endif"
    size_t searchFrom = 0;
    for (;;)
    {
        const size_t open = source.find(opener, searchFrom);
        if (open == VelkaStr::npos)
            break;
        const size_t bodyStart = open + opener.size();
        // The keyword must end in white space, so looking for FOO skips "#ifdef FOOBAR". strchr
        // also finds the terminating zero of its set, hence the separate test for a zero
        // character.
        if (bodyStart >= source.size() || std::strchr("\t\n\v\f\r ", source[bodyStart]) == nullptr || source[bodyStart] == '\0')
        {
            searchFrom = open + 1;
            continue;
        }
        // Walk "#if" and "#endif" alternately; "#ifdef" counts as an "#if".
        // The next "#if" is kept until passed, so a text of many "#endif"
        // and one far "#if" stays linear.
        size_t depth = 1;
        size_t pos = bodyStart;
        size_t endif = VelkaStr::npos;
        size_t nextIf = source.find("#if", pos);
        while (depth > 0)
        {
            // For "#ifdef A #if B #endif #endif" the depth goes 1, 2, 1, 0, so the second "#endif"
            // closes the block. Running out of "#endif" leaves endif at npos.
            const size_t nextEndif = source.find("#endif", pos);
            if (nextEndif == VelkaStr::npos)
                break;
            if (nextIf != VelkaStr::npos && nextIf < pos)
                nextIf = source.find("#if", pos);
            if (nextIf != VelkaStr::npos && nextIf < nextEndif)
            {
                ++depth;
                pos = nextIf + 3;
                continue;
            }
            if (--depth == 0)
                endif = nextEndif;
            pos = nextEndif + 6;
        }
        // Done before the unterminated case returns, so rest gets the text ahead of the block in
        // either case.
        if (rest != nullptr)
            rest->append(source, copiedUpTo, open - copiedUpTo);
        if (endif == VelkaStr::npos)
        {
            // Unterminated: the block takes the rest of the source.
            result.append(source, bodyStart, VelkaStr::npos);
            return result;
        }
        result.append(source, bodyStart, endif - bodyStart);
        // The search goes on behind the whole block, so an inner block with the same keyword is
        // not extracted a second time.
        copiedUpTo = endif + 6;
        searchFrom = copiedUpTo;
    }
    if (rest != nullptr)
        rest->append(source, copiedUpTo, VelkaStr::npos);
    return result;
}

// A bare "[0]" has length 3 and does not count as indexed; "a[0]" does. The flag is written even
// when arraySize alone decides the answer.
bool IsArrayUniformName(const char* name, unsigned length, int arraySize, bool* endsWithIndex0)
{
    const bool index0 = name != nullptr && length > 3 && std::memcmp(name + length - 3, "[0]", 3) == 0;
    if (endsWithIndex0 != nullptr)
        *endsWithIndex0 = index0;
    return arraySize > 1 || index0;
}
