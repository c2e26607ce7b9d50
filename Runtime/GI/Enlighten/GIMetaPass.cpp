// The GI meta pass; see GIMetaPass.h.
#include "Runtime/GI/Enlighten/GIMetaPass.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "Runtime/Camera/ITerrainManager.h"
#include "Runtime/Camera/RenderingHelpers.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GI/Enlighten/GIEnvironmentInput.h"
#include "Runtime/GI/Enlighten/RadiosityData.h"
#include "Runtime/GfxDevice/DrawUtil.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Lighting/LightingShaderState.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Math/Color/ColorSpace.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderers/MeshRenderer.h"
#include "Runtime/Serialize/Interfaces/ModuleInterfaces.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Textures/ImageReference.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"

// Draws a system's renderers flat in lightmap UV space, reads the picture back and, in a separate
// step, fills its gaps and shrinks it. RenderGIMeta prepares the target and device state, has
// DrawGIMetaRenderers draw everything filled and then as wireframe, and reorders the readback to
// RGBA. PostProcessGIMeta or DilateAndDownsample can then work on that image. Alpha links the two
// steps: the target is cleared to alpha 0, so a texel whose fourth byte is still 0 counts as
// empty, and the dilation finds alpha in that byte only after the reordering.
const char* const kGIMetaPassMissingMessage =
    "GI: material does not have Meta pass, and could not find default material. Object will not be affecting GI.\n";

namespace
{
// The black bit overrides the other two: flags 5 (1 and 4) give no realtime emission, while flags
// 3 give both realtime and baked.
constexpr uint32_t kGIFlagRealtimeEmissive = 1;
constexpr uint32_t kGIFlagBakedEmissive = 2;
constexpr uint32_t kGIFlagEmissiveBlack = 4;

// v / 255 in double precision, kept in single precision.
const std::array<float, 256>& MetaUnitTable()
{
    // Filled on the first call and shared afterwards; the language runs this initialisation once
    // even if several threads arrive together.
    static const std::array<float, 256> table = [] {
        std::array<float, 256> t{};
        for (int i = 0; i < 256; ++i)
            t[size_t(i)] = float(double(i) / 255.0);
        return t;
    }();
    return table;
}

// Drops the fraction instead of rounding, so 183.9 gives 183. The clamp comes first because
// converting an out-of-range double to uint8_t is undefined.
uint8_t MetaTruncate(double value) { return uint8_t(std::clamp(value, 0.0, 255.0)); }

// One dilation pass from src into dst (both w x h RGBA8); chart is null or
// one identifier per texel.
void MetaDilatePass(const uint8_t* src, uint8_t* dst, int w, int h, const uint32_t* chart)
{
    const std::array<float, 256>& unit = MetaUnitTable();
    for (int y = 0; y < h; ++y)
    {
        // The neighbourhood is cut off at the image border and does not wrap round, so a corner
        // texel sees at most 4 texels instead of 9.
        const int y0 = std::max(y - 1, 0), y1 = std::min(y + 1, h - 1);
        for (int x = 0; x < w; ++x)
        {
            const size_t index = size_t(y) * size_t(w) + size_t(x);
            const uint8_t* texel = src + index * 4;
            uint8_t* target = dst + index * 4;
            // Covered texels pass through unchanged, so a pass grows the charts into empty texels
            // by one texel and never alters rendered colour.
            if (texel[3] != 0)
            {
                std::memcpy(target, texel, 4);
                continue;
            }
            const int x0 = std::max(x - 1, 0), x1 = std::min(x + 1, w - 1);
            const uint32_t id = chart != nullptr ? chart[index] : 0;
            float sumW = 0, sumR = 0, sumG = 0, sumB = 0;
            int count = 0;
            for (int ny = y0; ny <= y1; ++ny)
            {
                const size_t row = size_t(ny) * size_t(w);
                for (int nx = x0; nx <= x1; ++nx)
                {
                    const uint8_t* n = src + (row + size_t(nx)) * 4;
                    // Skipping alpha 0 leaves out the empty centre texel too, and keeps sumW above
                    // zero whenever count is. The chart test stops colour from bleeding into a
                    // neighbouring chart.
                    if (n[3] == 0 || (chart != nullptr && chart[row + size_t(nx)] != id))
                        continue;
                    const float a = unit[n[3]];
                    sumW += a;
                    sumR += a * unit[n[0]];
                    sumG += a * unit[n[1]];
                    sumB += a * unit[n[2]];
                    ++count;
                }
            }
            // The target may hold stale or uninitialised bytes, so it must be written even here;
            // alpha 0 keeps the texel open for a later pass.
            if (count == 0)
            {
                std::memset(target, 0, 4);
                continue;
            }
            // Colour is weighted by alpha, but alpha is averaged over the contributing texels
            // only. Neighbours with red 200 at alpha 255 and red 100 at alpha 51 give red (200 +
            // 0.2 * 100) / 1.2 = 183 and alpha 1.2 / 2 * 255 = 153.
            const double inverse = 1.0 / double(sumW);
            target[0] = MetaTruncate(inverse * double(sumR) * 255.0);
            target[1] = MetaTruncate(inverse * double(sumG) * 255.0);
            target[2] = MetaTruncate(inverse * double(sumB) * 255.0);
            target[3] = MetaTruncate((1.0 / double(count)) * double(sumW) * 255.0);
        }
    }
}

// Halves the w x h texels in place into (w / 2) x (h / 2).
void MetaDownsample(uint8_t* texels, int& w, int& h)
{
    // An odd last column or row is dropped: 5 x 4 becomes 2 x 2. A side of 1 becomes 0, which ends
    // the caller's loop.
    const int nw = w / 2, nh = h / 2;
    for (int y = 0; y < nh; ++y)
        for (int x = 0; x < nw; ++x)
        {
            // Working in place is possible because the output position never runs ahead of the
            // block being read. Alpha is averaged like colour and empty texels count, so 255, 255,
            // 0, 0 gives 510 >> 2 = 127.
            const uint8_t* a = texels + (size_t(2 * y) * size_t(w) + size_t(2 * x)) * 4;
            const uint8_t* b = a + size_t(w) * 4;
            uint8_t* out = texels + (size_t(y) * size_t(nw) + size_t(x)) * 4;
            for (int c = 0; c < 4; ++c)
                out[c] = uint8_t((unsigned(a[c]) + a[4 + c] + b[c] + b[4 + c]) >> 2);
        }
    w = nw;
    h = nh;
}

void CopyImageTexels(const ImageReference& image, uint8_t* out)
{
    // Rows are copied one at a time because the image's rows need not be adjacent in memory, while
    // the output is densely packed. The image must have four bytes a texel.
    const size_t rowBytes = size_t(image.GetWidth()) * 4;
    for (int y = 0; y < image.GetHeight(); ++y)
        std::memcpy(out + size_t(y) * rowBytes, image.GetRowPtr(y), rowBytes);
}

// The return converts the PPtr to a plain pointer; DrawGIMetaRenderers replaces a null result with
// the default material.
Velka::Material* ResolveMetaMaterial(const PPtr<Velka::Material>& pointer) { return pointer; }

// The terrain module's base-map material for one record, with the record's
// chunk scale and offset on its main texture until the record is drawn.
struct TerrainMetaMaterial
{
    Velka::Component* component = nullptr;
    ITerrainManager* terrains = nullptr;
    Velka::Material* material = nullptr;
    Corvex::FastPropertyName mainTex;

    // Each early return leaves material null, which tells the destructor that there is nothing to
    // reset. A non-null terrains implies a non-null component.
    TerrainMetaMaterial(Velka::Component* terrain, const Vector4f& chunkST)
        : component(terrain), terrains(terrain != nullptr ? GetITerrainManager() : nullptr)
    {
        if (terrains == nullptr)
            return;
        material = terrains->GetTerrainBasemapMaterial(*component);
        if (material == nullptr)
            return;
        mainTex = terrains->GetMainTexPropertyName();
        // With a chunk value of (0.25, 0.25, 0.5, 0), the quad's 0 to 1 UVs cover 0.5 to 0.75 of
        // the base map in x and 0 to 0.25 in y.
        material->SetTextureScale(mainTex, Vector2f(chunkST.x, chunkST.y));
        material->SetTextureOffset(mainTex, Vector2f(chunkST.z, chunkST.w));
    }
    // Resets to scale 1 and offset 0, not to the values found before, so other settings on this
    // texture do not survive the draw.
    ~TerrainMetaMaterial()
    {
        if (material == nullptr)
            return;
        material->SetTextureScale(mainTex, Vector2f(1, 1));
        material->SetTextureOffset(mainTex, Vector2f(0, 0));
    }
    // A copy's destructor would reset the shared material while the original still needs its chunk
    // values.
    TerrainMetaMaterial(const TerrainMetaMaterial&) = delete;
    TerrainMetaMaterial& operator=(const TerrainMetaMaterial&) = delete;
};
} // namespace

// A null material is treated as black and so answers false.
bool HasRealtimeEmission(const Velka::Material* material)
{
    const uint32_t flags = material != nullptr ? material->GetGlobalIlluminationFlags() : kGIFlagEmissiveBlack;
    return (flags & kGIFlagEmissiveBlack) == 0 && (flags & kGIFlagRealtimeEmissive) != 0;
}

bool HasBakedEmission(const Velka::Material* material)
{
    const uint32_t flags = material != nullptr ? material->GetGlobalIlluminationFlags() : kGIFlagEmissiveBlack;
    return (flags & kGIFlagEmissiveBlack) == 0 && (flags & kGIFlagBakedEmissive) != 0;
}

// Leaves out untouched when there are no pixels. The image itself is not modified, as all passes
// run on the temporary copy.
void DilateAndDownsample(const ImageReference& image, int downsampleCount, int dilationPasses, uint8_t* out, const ChartMap* chartMap)
{
    int w = image.GetWidth(), h = image.GetHeight();
    if (out == nullptr || !image.HasPixels() || w <= 0 || h <= 0)
        return;
    // Widened to size_t before multiplying, so a large image does not overflow int.
    const size_t bytes = size_t(w) * size_t(h) * 4;
    // One temporary block for both buffers; the second needs no clearing,
    // as every pass writes each of its texels.
    auto* block = static_cast<uint8_t*>(VELKA_MALLOC_ALIGNED(kMemTempAlloc, 2 * bytes, 16));
    uint8_t* current = block;
    uint8_t* other = block + bytes;
    CopyImageTexels(image, current);
    // A chart map of another size would pair texels with the wrong charts.
    const uint32_t* chart =
        chartMap != nullptr && chartMap->values != nullptr && chartMap->width == w && chartMap->height == h ? chartMap->values : nullptr;
    // Each pass reads one buffer and writes the other. In place, texels filled early in a pass
    // would feed later ones and the charts would grow unevenly. After the swap, current holds the
    // newest result.
    for (int pass = 0; pass < dilationPasses; ++pass)
    {
        MetaDilatePass(current, other, w, h, chart);
        std::swap(current, other);
    }
    for (int step = 0; step < downsampleCount && w > 0 && h > 0; ++step)
        MetaDownsample(current, w, h);
    // w and h are the reduced size by now; if a side reached 0, nothing is copied. The block is
    // freed through its start, since current may point at its second half.
    std::memcpy(out, current, size_t(w) * size_t(h) * 4);
    VELKA_FREE(kMemTempAlloc, block);
}

void PostProcessGIMeta(const ImageReference& image, uint8_t* out, int downsampleCount, int dilationPasses, bool postProcess,
                       const ChartMap* chartMap)
{
    if (out == nullptr || !image.HasPixels())
        return;
    // Without post-processing the full-size texels are copied and downsampleCount is ignored, so
    // out needs room for the whole image.
    if (!postProcess)
    {
        CopyImageTexels(image, out);
        return;
    }
    DilateAndDownsample(image, downsampleCount, dilationPasses, out, chartMap);
}

// The properties set first apply to all the draws below; placement and terrain scale change with
// each record.
void DrawGIMetaRenderers(int metaFlags, const GIMetaRenderers& renderers, int mode)
{
    Corvex::PropertySheet& globals = GetDefaultPassContext().properties;
    globals.SetVector(Corvex::FastPropertyName("velka_MetaVertexControl"),
                      (metaFlags & kGIMetaVertexControl) != 0 ? Vector4f(1, 0, 0, 0) : Vector4f(0, 1, 0, 0));
    // Albedo mode turns x on even without the albedo flag, and x and y can both be 1 when emission
    // flags are set as well.
    const float fragmentX = ((metaFlags & kGIMetaAlbedo) != 0 || mode == kGIMetaModeAlbedo) ? 1.0f : 0.0f;
    const float fragmentY = (metaFlags & (kGIMetaRealtimeEmission | kGIMetaBakedEmission)) != 0 ? 1.0f : 0.0f;
    globals.SetVector(Corvex::FastPropertyName("velka_MetaFragmentControl"), Vector4f(fragmentX, fragmentY, 0, 0));
    const LightmapSettings* settings = GetLightmapSettingsPtr();
    // Without lightmap settings the boost is 1, which leaves the output unscaled; a boost of 2
    // gives 0.5.
    const double boost = settings != nullptr ? double(settings->GetGISettings().m_AlbedoBoost) : 1.0;
    globals.SetFloat(Corvex::FastPropertyName("velka_OneOverOutputBoost"), float(1.0 / boost));
    globals.SetFloat(Corvex::FastPropertyName("velka_MaxOutputValue"), 0.97f);
    globals.SetFloat(Corvex::FastPropertyName("velka_UseLinearSpace"), GetActiveColorSpace() == kLinearColorSpace ? 1.0f : 0.0f);

    Velka::Material* fallback = Velka::Material::GetDefaultDiffuseMaterial();
    const int fallbackPass = GetMetaPassIndex(fallback);
    struct Pair
    {
        Velka::Material* material;
        int subMesh;
    };
    std::vector<Pair> pairs;
    for (const GIMetaRenderer& record : renderers)
    {
        pairs.clear();
        // An instance ID that no longer finds a mesh renderer is tried as a terrain next; if that
        // fails too, pairs stays empty and the record is skipped.
        MeshRenderer* renderer = FindMeshRendererByInstanceID(record.instanceID);
        Mesh* mesh = renderer != nullptr ? renderer->GetCachedMesh() : nullptr;
        Mesh* streams = renderer != nullptr ? renderer->GetAdditionalVertexStreams() : nullptr;
        if (renderer != nullptr)
            for (int i = 0; i < renderer->GetMaterialCount(); ++i)
                pairs.push_back({ResolveMetaMaterial(renderer->GetMaterial(i)), renderer->GetSubsetIndex(i)});
        // A terrain draws its quad with the base-map material, the chunk's
        // part of the base map stretched over it.
        TerrainMetaMaterial terrain(renderer == nullptr ? FindTerrainByInstanceID(record.instanceID) : nullptr, record.terrainChunkST);
        if (terrain.terrains != nullptr)
        {
            // The material may be null here; the pair is still added so that the default material
            // can stand in for it.
            pairs.push_back({terrain.material, 0});
            mesh = terrain.terrains->GetTerrainQuadMesh(*terrain.component);
        }
        if (pairs.empty() || mesh == nullptr)
            continue;
        // Both names receive the same value, so the placement does not depend on which of them a
        // shader reads.
        SetBuiltinVector("velka_LightmapST", record.lightmapST);
        SetBuiltinVector("velka_DynamicLightmapST", record.lightmapST);
        for (const Pair& pair : pairs)
        {
            Velka::Material* material = pair.material;
            int pass = GetMetaPassIndex(material);
            if (material == nullptr || pass < 0)
            {
                material = fallback;
                pass = fallbackPass;
            }
            if (material == nullptr || pass < 0)
            {
                printf_console("%s", kGIMetaPassMissingMessage);
                continue;
            }
            // The test looks at the pair's own material, not the fallback, so an emissive material
            // without a meta pass is still drawn, with the default one. With metaFlags 2, a
            // material that is only baked emissive is skipped. Albedo mode filters nothing.
            if (mode == kGIMetaModeEmission && !(((metaFlags & kGIMetaRealtimeEmission) != 0 && HasRealtimeEmission(pair.material)) ||
                                                 ((metaFlags & kGIMetaBakedEmission) != 0 && HasBakedEmission(pair.material))))
                continue;
            const ChannelAssigns* channels = material->SetPassSlow(pass, GetDefaultPassContext(), 0, true);
            if (channels == nullptr)
                continue;
            DrawUtil::DrawMeshRaw(*channels, mesh->GetDrawInterface(), pair.subMesh, record.instanceID,
                                  streams != nullptr ? &streams->GetDrawInterface() : nullptr);
        }
    }
}

// The image supplies the target size and must have pixels in ARGB byte order, four bytes each. Its
// contents are meaningful only when the result is true.
bool RenderGIMeta(int mode, const GIMetaRenderers& renderers, int metaFlags, ImageReference& image)
{
    const int w = image.GetWidth(), h = image.GetHeight();
    if (!IsGfxDeviceCreated() || !image.HasPixels() || w <= 0 || h <= 0)
        return false;
    GfxDevice& device = GetGfxDevice();
    GfxDeviceFrameScope frame(device);
    // Emission asks for a linear target, so no sRGB conversion applies to its values; albedo uses
    // the default.
    RenderBufferManager* pool = GetRenderBufferManagerPtr();
    RenderTexture* target = pool != nullptr ? pool->GetTempBuffer(w, h, kDepthFormatNone, kRTFmtARGB32, 0,
                                                                  mode == kGIMetaModeEmission ? kRTReadWriteLinear : kRTReadWriteDefault, 1)
                                            : nullptr;
    if (target == nullptr)
        return false;
    RenderTexture::SetActive(target);
    // Alpha must start at 0, because the dilation tells empty texels from drawn ones by it.
    const float clearColor[4] = {0, 0, 0, 0};
    device.Clear(kGfxClearAll, clearColor, 1.0f, 0);

    // Saved because the pass replaces all three matrices and the inversion flag, which later
    // drawing on this device still needs.
    const Matrix4x4f world = device.GetWorldMatrix(), view = device.GetViewMatrix(), projection = device.GetProjectionMatrix();
    const bool inverted = device.GetInvertProjectionMatrix();
    Matrix4x4f ortho;
    // UV 0 to 1 spans the whole target in both directions, so a lightmap UV of 0.5 lands in the
    // middle whatever the image size.
    ortho.SetOrtho(0, 1, 0, 1, -1, 1);
    device.SetInvertProjectionMatrix(false);
    device.SetProjectionMatrix(ortho);
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetViewMatrix(identity);
    device.SetWorldMatrix(identity);

    // The wireframe repeat covers thin triangles that no pixel centre hits.
    DrawGIMetaRenderers(metaFlags, renderers, mode);
    const bool wireframe = device.GetWireframe();
    device.SetWireframe(true);
    DrawGIMetaRenderers(metaFlags, renderers, mode);
    device.SetWireframe(wireframe);

    // Must come before the target is released. The result is kept rather than returned at once, so
    // that a failure still restores the device state.
    const bool ok = device.ReadbackImage(image, 0, 0, w, h, 0, 0);

    device.SetInvertProjectionMatrix(inverted);
    device.SetWorldMatrix(world);
    device.SetViewMatrix(view);
    device.SetProjectionMatrix(projection);
    pool->ReleaseTempBuffer(target);
    frame.End();

    // The readback's ARGB order becomes RGBA.
    for (int y = 0; y < h; ++y)
    {
        uint8_t* texel = image.GetRowPtr(y);
        for (int x = 0; x < w; ++x, texel += 4)
        {
            // Alpha is saved first because the shift overwrites its byte: 255, 10, 20, 30 becomes
            // 10, 20, 30, 255.
            const uint8_t a = texel[0];
            texel[0] = texel[1];
            texel[1] = texel[2];
            texel[2] = texel[3];
            texel[3] = a;
        }
    }
    // No render texture is active afterwards, whatever was active before; a caller that needs one
    // sets it again.
    RenderTexture::SetActive(nullptr);
    return ok;
}
