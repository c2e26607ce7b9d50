/*
 * Keeps, per shader, a sorted list of pass type and keyword set pairs, and makes the graphics
 * device build the matching programs early by drawing a zero-area triangle with them. Both
 * warm-ups follow one sequence: enter a frame, fill one triangle in the dynamic vertex buffer,
 * swap in their own matrices, draw once per variant, then put matrices and keywords back and leave
 * the frame. Each draw overwrites the keywords of the shared default pass context, so the callers
 * save and restore them. The collection's own warm-up is held back by a flag that edits to the
 * list clear; the one over all loaded shaders repeats its work on each call.
 */
#include "Runtime/Shaders/ShaderVariantCollection.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/TimeSinceStartup.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPass.h"
#include "Runtime/Shaders/ShaderProgram.h"

IMPLEMENT_REGISTER_CLASS(ShaderVariantCollection)
IMPLEMENT_OBJECT_SERIALIZE(ShaderVariantCollection)

namespace
{
constexpr int kRendererNullWarmup = 4;

bool IsValidPassTypeWarmup(int passType) { return passType >= 0 && passType < kShaderPassTypeCount; }

// Filled once by PrepareWarmupTriangle and then redrawn for each variant. The vbo pointer stays
// null on the null device, so draw with it only after that call has returned true.
struct WarmupTriangle
{
    DynamicVBO* vbo = nullptr;
    DynamicVBOChunkHandle chunk;
};

// Three vertices at the origin through the dynamic vertex buffer; false on
// the null device or when no chunk can be had.
bool PrepareWarmupTriangle(GfxDevice& device, WarmupTriangle& out)
{
    if (int(device.GetRenderer()) == kRendererNullWarmup)
        return false;
    out.vbo = &device.GetDynamicVBO();
    if (!out.vbo->GetChunk(kWarmupVertexStride, 3, 0, kPrimitiveTriangleStrip, out.chunk))
        return false;
    // The vertices must be written before ReleaseChunk hands the chunk back: 3 * 60 = 180 bytes.
    // The handle itself is still needed afterwards, for DrawChunk.
    std::memset(out.chunk.vertices, 0, kWarmupVertexStride * 3);
    out.vbo->ReleaseChunk(out.chunk, 3, 0);
    return true;
}

// The 60-byte warm-up vertex restricted to the channels the program reads.
VertexChannelsLayout WarmupVertexLayout(uint32_t sourceMap)
{
    struct Channel
    {
        int channel;
        uint8_t offset, format, dimension;
    };
    // Channel index, byte offset, format, dimension. The offsets are running sums of the sizes: 12
    // + 12 + 4 + 8 + 8 + 16 = 60, which must stay equal to kWarmupVertexStride, and the indices
    // must match the bits of kWarmupChannelMask (159 = bits 0 to 4 and 7).
    static const Channel kChannels[] = {
        {0, 0, kChannelFormatFloat, 3},  {1, 12, kChannelFormatFloat, 3}, {2, 24, kChannelFormatColor, 4},
        {3, 28, kChannelFormatFloat, 2}, {4, 36, kChannelFormatFloat, 2}, {7, 44, kChannelFormatFloat, 4},
    };
    VertexChannelsLayout layout;
    std::memset(&layout, 0, sizeof(layout));
    // Offsets are not packed when channels are left out, because the buffer keeps its full stride.
    // A sourceMap of 9 (bits 0 and 3) gives channel 0 at offset 0 and channel 3 at offset 28, and
    // the other entries stay zero.
    for (const Channel& c : kChannels)
        if ((kWarmupChannelMask & sourceMap) & (1u << c.channel))
            layout.channels[c.channel] = ChannelInfo{0, c.offset, c.format, c.dimension};
    return layout;
}

// Leaves its keywords in the default pass context, so callers must restore them. The pass has to
// be applied first, since the channels it returns decide the vertex declaration; when it returns
// null the variant is skipped without a draw.
void DrawWarmupVariant(GfxDevice& device, Shader& shader, Corvex::Pass& pass, const ShaderKeywordSet& keywords, WarmupTriangle& triangle)
{
    Corvex::ShaderPassContext& context = GetDefaultPassContext();
    context.keywords = keywords;
    const ChannelAssigns* channels = pass.ApplyPass(0, shader.GetParsedShader()->defaultProperties, context, &shader);
    if (channels == nullptr)
        return;
    VertexDeclaration* declaration = device.GetVertexDeclaration(WarmupVertexLayout(channels->sourceMap));
    triangle.vbo->DrawChunk(triangle.chunk, *channels, declaration, 0, 0, 0, 0, 0);
}

// Saves the world, view and projection matrices and loads a full-screen
// orthographic projection (near -1, far 100); the destructor restores them.
class WarmupMatrixScope
{
public:
    explicit WarmupMatrixScope(GfxDevice& device)
        : m_Device(device), m_World(device.GetWorldMatrix()), m_View(device.GetViewMatrix()), m_Projection(device.GetProjectionMatrix())
    {
        Matrix4x4f ortho;
        ortho.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
        Matrix4x4f identity;
        identity.SetIdentity();
        device.SetProjectionMatrix(ortho);
        device.SetViewMatrix(identity);
        device.SetWorldMatrix(identity);
    }
    ~WarmupMatrixScope()
    {
        m_Device.SetProjectionMatrix(m_Projection);
        m_Device.SetViewMatrix(m_View);
        m_Device.SetWorldMatrix(m_World);
    }

private:
    GfxDevice& m_Device;
    // Held by value, so the constructor's Set calls cannot change what the destructor puts back.
    Matrix4x4f m_World;
    Matrix4x4f m_View;
    Matrix4x4f m_Projection;
};

// Opens a frame when the device is outside one; false (frame closed again)
// when the device cannot draw.
bool BeginWarmupFrame(GfxDevice& device, bool& began)
{
    began = false;
    // A frame opened by someone else is left for them to close: began stays false, and callers end
    // the frame only when it is true.
    if (device.IsInsideFrame())
        return true;
    device.BeginFrame();
    began = true;
    if (device.IsValidState())
        return true;
    device.EndFrame();
    began = false;
    return false;
}

// Draws the variants of one pass and returns how many combinations to add to the log total. Passes
// of another type, and passes or programs already handled, add 0.
int WarmupPassOnce(GfxDevice& device, Corvex::Pass& pass, Shader& shader, WarmupTriangle& triangle,
                   std::set<const Corvex::Pass*>& passesDone, std::set<const Corvex::ShaderProgram*>& programsDone)
{
    if (pass.GetType() != Corvex::kPassTypeNormal)
        return 0;
    if (!passesDone.insert(&pass).second)
        return 0;
    const Corvex::ShaderProgram* vertex = pass.GetProgram(kShaderVertex);
    const Corvex::ShaderProgram* fragment = pass.GetProgram(kShaderFragment);
    const Corvex::ShaderProgram* chosen = nullptr;
    // The keyword sets come from just one stage, the one with more subprograms. With 12 vertex and
    // 8 fragment subprograms the vertex program is chosen; on a tie, the fragment program.
    if (vertex != nullptr && fragment != nullptr)
        chosen = vertex->GetSubProgramCount() > fragment->GetSubProgramCount() ? vertex : fragment;
    else
        chosen = vertex != nullptr ? vertex : fragment;
    if (chosen == nullptr)
        return 1;
    // A program shared by several passes is walked only for the first of them that chose it.
    if (!programsDone.insert(chosen).second)
        return 0;
    // A copy: applying the pass may drop failed variants from the program.
    const dynamic_array<ShaderKeywordSet> variants = chosen->GetVariantKeywords();
    for (const ShaderKeywordSet& keywords : variants)
        DrawWarmupVariant(device, shader, pass, keywords, triangle);
    // Counts the variants tried, including those for which applying the pass gave no channels.
    return int(variants.size());
}
} // namespace

// Equal entries must compare false both ways, as the binary searches below detect duplicates that
// way. Words run from 3 down to 0, so a set with only word 1 = 1 sorts after one with only word 0
// = 5.
bool VariantInfoLess::operator()(const VariantInfo& a, const VariantInfo& b) const
{
    if (a.passType != b.passType)
        return a.passType < b.passType;
    for (int w = 3; w >= 0; --w)
        if (a.keywords.words[w] != b.keywords.words[w])
            return a.keywords.words[w] < b.keywords.words[w];
    return false;
}

bool ShaderVariantCollection::AddVariant(Shader* shader, int passType, const ShaderKeywordSet& keywords)
{
    if (shader == nullptr || !IsValidPassTypeWarmup(passType))
        return false;
    // Indexing creates the shader's entry when it is new, so the arguments are checked first; a
    // rejected call leaves no empty entry behind.
    VariantInfoSet& variants = m_Shaders[PPtr<Shader>(shader)].variants;
    const VariantInfo info{keywords, passType};
    // lower_bound finds the first element not less than info. If info is not less than that
    // element either, the two are equal; otherwise this is the position that keeps the vector
    // sorted.
    auto at = std::lower_bound(variants.begin(), variants.end(), info, VariantInfoLess());
    if (at != variants.end() && !VariantInfoLess()(info, *at))
        return false;
    variants.insert(at, info);
    m_IsWarmedUp = false;
    return true;
}

// Taking out a shader's last variant leaves its entry in the map with an empty list, so
// GetShaderCount still counts it.
bool ShaderVariantCollection::RemoveVariant(Shader* shader, int passType, const ShaderKeywordSet& keywords)
{
    if (shader == nullptr || !IsValidPassTypeWarmup(passType))
        return false;
    auto entry = m_Shaders.find(PPtr<Shader>(shader));
    if (entry == m_Shaders.end())
        return false;
    VariantInfoSet& variants = entry->second.variants;
    const VariantInfo info{keywords, passType};
    auto at = std::lower_bound(variants.begin(), variants.end(), info, VariantInfoLess());
    if (at == variants.end() || VariantInfoLess()(info, *at))
        return false;
    variants.erase(at);
    m_IsWarmedUp = false;
    return true;
}

bool ShaderVariantCollection::ContainsVariant(Shader* shader, int passType, const ShaderKeywordSet& keywords) const
{
    if (shader == nullptr || !IsValidPassTypeWarmup(passType))
        return false;
    // Uses find rather than indexing, so that a query never adds an entry.
    auto entry = m_Shaders.find(PPtr<Shader>(shader));
    if (entry == m_Shaders.end())
        return false;
    const VariantInfoSet& variants = entry->second.variants;
    const VariantInfo info{keywords, passType};
    auto at = std::lower_bound(variants.begin(), variants.end(), info, VariantInfoLess());
    return at != variants.end() && !VariantInfoLess()(info, *at);
}

void ShaderVariantCollection::Clear()
{
    m_Shaders.clear();
    m_IsWarmedUp = false;
}

int ShaderVariantCollection::GetVariantCount() const
{
    int count = 0;
    for (const auto& entry : m_Shaders)
        count += int(entry.second.variants.size());
    return count;
}

void ShaderVariantCollection::WarmUp()
{
    // A successful AddVariant or RemoveVariant, or a Clear, lets the next call run again, and it
    // then draws the whole list rather than just the changes.
    if (m_IsWarmedUp)
        return;
    // Stays set even when nothing can be drawn below.
    m_IsWarmedUp = true;
    if (m_Shaders.empty())
        return;
    if (!IsGfxDeviceCreated())
    {
        printf_console("Shader variant collection %s: warm-up skipped, no graphics device\n", GetName());
        return;
    }
    GfxDevice& device = GetGfxDevice();
    bool began = false;
    if (!BeginWarmupFrame(device, began))
    {
        printf_console("Shader variant collection %s: warm-up skipped, the graphics device cannot draw\n", GetName());
        return;
    }
    WarmupTriangle triangle;
    if (PrepareWarmupTriangle(device, triangle))
    {
        // Lives only inside this block, so the matrices are restored before the frame is ended.
        WarmupMatrixScope matrices(device);
        Corvex::ShaderPassContext& context = GetDefaultPassContext();
        const ShaderKeywordSet savedKeywords = context.keywords;
        for (const auto& [ref, info] : m_Shaders)
        {
            // Skips empty references before the conversion below, which may load from a file.
            if (ref.GetInstanceID() == 0)
                continue;
            // Loads the shader from its file when it is not in memory.
            Shader* shader = ref;
            if (shader == nullptr || shader->GetParsedShader() == nullptr)
                continue;
            const Corvex::IntShader& parsed = *shader->GetParsedShader();
            for (const VariantInfo& variant : info.variants)
            {
                int subShader = -1;
                // The stored pass type is matched against the pass's light mode, while GetType
                // tells a different property that must be normal for drawing. The subshader index
                // is required by the call but not used here.
                Corvex::Pass* pass = FindPassOfType(parsed, variant.passType, subShader);
                if (pass != nullptr && pass->GetType() == Corvex::kPassTypeNormal)
                    DrawWarmupVariant(device, *shader, *pass, variant.keywords, triangle);
            }
        }
        context.keywords = savedKeywords;
    }
    else
        printf_console("Shader variant collection %s: warm-up skipped, the graphics device cannot draw\n", GetName());
    if (began)
        device.EndFrame();
}

ShaderKeywordSet KeywordSetFromScriptStrings(const std::vector<VelkaStr>& keywords)
{
    ShaderKeywordSet set;
    for (const VelkaStr& text : keywords)
    {
        // Only the ends are trimmed, so inner blanks stay part of the name. For " FOO\t", first is
        // 1 and last is 3, and substr(1, 3) gives "FOO". A string of blanks alone has no first
        // character and is skipped.
        const size_t first = text.find_first_not_of(" \t");
        if (first == VelkaStr::npos)
            continue;
        const size_t last = text.find_last_not_of(" \t");
        const VelkaStr name = text.substr(first, last - first + 1);
        set.Enable(ShaderKeywordMap::GetOrCreateIndex(name.c_str()));
    }
    return set;
}

// Subshaders are searched in order and their passes in order, so an earlier subshader wins over a
// later one. subShaderIndex is -1 whenever null is returned.
Corvex::Pass* FindPassOfType(const Corvex::IntShader& shader, int passType, int& subShaderIndex)
{
    subShaderIndex = -1;
    // The unsigned cast rejects negatives with the same test: -1 becomes 4294967295.
    if (uint32_t(passType) > 11u)
        return nullptr;
    const int maximumLOD = Shader::GetGlobalMaximumLOD();
    for (size_t s = 0; s < shader.subShaders.size(); ++s)
    {
        const Corvex::SubShader& sub = *shader.subShaders[s];
        if (sub.lod > maximumLOD)
            continue;
        for (Corvex::Pass* pass : sub.passes)
            if (pass->GetLightMode() == passType)
            {
                subShaderIndex = int(s);
                return pass;
            }
    }
    return nullptr;
}

void WarmupAllShaders()
{
    if (!IsGfxDeviceCreated())
        return;
    GfxDevice& device = GetGfxDevice();
    bool began = false;
    if (!BeginWarmupFrame(device, began))
        return;
    const double start = GetTimeSinceStartup();
    WarmupTriangle triangle;
    if (PrepareWarmupTriangle(device, triangle))
    {
        WarmupMatrixScope matrices(device);
        // Both sets outlive the shader loop, so passes and programs shared between shaders are
        // handled once per call.
        std::set<const Corvex::Pass*> passesDone;
        std::set<const Corvex::ShaderProgram*> programsDone;
        ObjectArray<Object*> shaders;
        Object::FindObjectsOfType(Shader::GetClassIDStatic(), shaders);
        int shaderCount = 0;
        int combinations = 0;
        Corvex::ShaderPassContext& context = GetDefaultPassContext();
        for (Object* object : shaders)
        {
            Shader& shader = *static_cast<Shader*>(object);
            Corvex::IntShader* parsed = shader.GetParsedShader();
            if (parsed == nullptr)
                continue;
            // Counts each shader with parsed data, even if all its passes were already done.
            ++shaderCount;
            const ShaderKeywordSet savedKeywords = context.keywords;
            // Goes through all subshaders without the LOD limit that FindPassOfType applies.
            for (Corvex::SubShader* sub : parsed->subShaders)
                for (Corvex::Pass* pass : sub->passes)
                    combinations += WarmupPassOnce(device, *pass, shader, triangle, passesDone, programsDone);
            context.keywords = savedKeywords;
        }
        // The time is taken before EndFrame and includes the search for loaded shaders.
        printf_console("Shader warmup: %i shaders %i combinations %.3fs\n", shaderCount, combinations, GetTimeSinceStartup() - start);
    }
    if (began)
        device.EndFrame();
}
