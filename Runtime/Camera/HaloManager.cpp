/*
 * Keeps a list of halo records and draws them for the current camera as one triangle strip.
 * Callers take a handle from AddHalo, set the record through UpdateHalo and give it up with
 * RemoveHalo; drawing waits until RenderRenderable is called. That call moves the records to view
 * space on the CPU, drops those too near or on masked layers, and draws the rest with the material
 * from GetMaterial. The single instance needs the render manager to exist first.
 */
#include "Runtime/Camera/HaloManager.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Math/Color/ColorSpace.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Meshes/VertexFormat.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
HaloManager* s_HaloManager = nullptr;
constexpr int kHaloRenderQueue = 3000;

// Packed without padding: 12 bytes of position, 4 of colour, 8 of texture coordinate. The members
// must agree with kHaloChannelMask, because the chunk is filled through a plain cast.
struct HaloVertex
{
    Vector3f position;
    ColorRGBA32 color;
    Vector2f uv;
};
static_assert(sizeof(HaloVertex) == 24);

// Position, colour and first texture coordinate.
constexpr uint32_t kHaloChannelMask = 13;

int RoundfToInt(float x) { return int(std::floor(x + 0.5f)); }

// Runs after any fade, so the fade works on the stored values. Alpha skips the linear conversion,
// and the swizzle comes last because it moves the channels.
ColorRGBA32 DeviceColor(ColorRGBA32 c)
{
    if (GetActiveColorSpace() == 1)
        c = ColorRGBA32(uint8_t(NormalizedToByte(GammaToLinearSpace(c.r / 255.0f))),
                        uint8_t(NormalizedToByte(GammaToLinearSpace(c.g / 255.0f))),
                        uint8_t(NormalizedToByte(GammaToLinearSpace(c.b / 255.0f))), uint8_t(NormalizedToByte(c.a / 255.0f)));
    return gGraphicsCaps.needsToSwizzleVertexColors ? SwizzleColorRGBA32(c) : c;
}
} // namespace

HaloManager* HaloManager::Get() { return s_HaloManager; }

HaloManager::~HaloManager() = default;

// Handles ascend along the list, since removal keeps the order. With 1, 2, 3 listed, removing 2
// makes the next handle 4, while removing 3 hands out 3 again, so a caller must forget a handle
// once it is removed.
int HaloManager::AddHalo()
{
    Halo halo;
    halo.handle = m_Halos.empty() ? 1 : m_Halos.back().handle + 1;
    m_Halos.push_back(halo);
    return halo.handle;
}

void HaloManager::UpdateHalo(int handle, const Vector3f& position, ColorRGBA32 color, float size, uint32_t layerMask)
{
    for (Halo& halo : m_Halos)
        if (halo.handle == handle)
        {
            halo.position = position;
            halo.color = color;
            halo.size = size;
            halo.layerMask = layerMask;
            return;
        }
}

void HaloManager::RemoveHalo(int handle)
{
    auto it = std::find_if(m_Halos.begin(), m_Halos.end(), [handle](const Halo& h) { return h.handle == handle; });
    if (it != m_Halos.end())
        m_Halos.erase(it);
}

Velka::Material* HaloManager::GetMaterial()
{
    // Remembered by instance ID and looked up on each call, so a material that no longer exists is
    // rebuilt below. A failed build stores 0 and the next call tries again.
    if (m_MaterialID != 0)
        if (auto* material = static_cast<Velka::Material*>(PPtr<Velka::Material>(m_MaterialID)))
            return material;
    ScriptMapper* mapper = GetScriptMapper();
    Shader* shader = mapper != nullptr ? mapper->FindShader(VelkaStr("Hidden/Internal-Halo")) : nullptr;
    Velka::Material* material = shader != nullptr ? Velka::Material::CreateMaterial(shader, 61) : nullptr;
    m_MaterialID = material != nullptr ? material->GetInstanceID() : 0;
    return material;
}

void HaloManager::RenderRenderable(const CullResults& cullResults)
{
    if (m_Halos.empty() || cullResults.replacementShader != nullptr)
        return;
    Velka::Material* material = GetMaterial();
    RenderManager* renderManager = GetRenderManagerPtr();
    Camera* camera = renderManager != nullptr ? renderManager->GetCurrentCamera() : nullptr;
    if (material == nullptr || material->GetShader() == nullptr || camera == nullptr)
        return;

    // The cap comes before culling, so halos skipped below still use up places. 3120 halos of 21
    // vertices make 65520, just under 65536.
    const size_t count = std::min(m_Halos.size(), size_t(kMaxDrawnHalos));
    if (count < m_Halos.size() && !m_SaidDropped)
    {
        m_SaidDropped = true;
        WarningString(
            Format("Only the first %d halos of a camera are drawn; %d more are skipped.", kMaxDrawnHalos, int(m_Halos.size() - count))
                .c_str());
    }

    GfxDevice& device = GetGfxDevice();
    DynamicVBO& vbo = device.GetDynamicVBO();
    DynamicVBOChunkHandle chunk;
    // Reserves room for the case where no halo is culled; ReleaseChunk is later told how many
    // vertices were really written.
    if (!vbo.GetChunk(sizeof(HaloVertex), uint32_t(count * kVerticesPerHalo), 0, kPrimitiveTriangleStrip, chunk) ||
        chunk.vertices == nullptr)
        return;

    const uint32_t cullingMask = camera->GetCullingMask();
    const Matrix4x4f& m = camera->GetWorldToCameraMatrix();
    auto* out = static_cast<HaloVertex*>(chunk.vertices);
    uint32_t written = 0;
    for (size_t i = 0; i < count; ++i)
    {
        const Halo& h = m_Halos[i];
        const float size = h.size;
        // NaN and sizes past any view are nothing to draw.
        if (!std::isfinite(size) || std::fabs(size) > 1e18f)
            continue;
        const Vector3f p = m.MultiplyPoint3(h.position);
        // The camera looks down negative z, so this keeps halos at least size in front of it. The
        // negated form also drops a NaN depth.
        if (!(p.z <= -size) || (cullingMask & h.layerMask) == 0)
            continue;
        ColorRGBA32 c = h.color;
        // Fades in between distances size and 2 * size. With size 2 and p.z -3, s is 382.5 - 255 =
        // 127.5, rounded to 128, and a channel of 255 becomes 255 * 129 >> 8 = 128. Size is above
        // zero here, as otherwise this test and the previous one cannot both pass.
        if (p.z > -2.0f * size)
        {
            const int s = RoundfToInt(-p.z * 255.0f / size - 255.0f);
            for (int k = 0; k < 4; ++k)
                c[k] = uint8_t((int(c[k]) * (s + 1)) >> 8);
        }
        c = DeviceColor(c);
        const HaloVertex centre{Vector3f(p.x, p.y, p.z + 0.333f * size), c, Vector2f(0.5f, 0.5f)};
        const HaloVertex rim[8] = {
            {Vector3f(p.x - size, p.y, p.z), c, Vector2f(0, 0.5f)}, {Vector3f(p.x - size, p.y - size, p.z), c, Vector2f(0, 0)},
            {Vector3f(p.x, p.y - size, p.z), c, Vector2f(0.5f, 0)}, {Vector3f(p.x + size, p.y - size, p.z), c, Vector2f(1, 0)},
            {Vector3f(p.x + size, p.y, p.z), c, Vector2f(1, 0.5f)}, {Vector3f(p.x + size, p.y + size, p.z), c, Vector2f(1, 1)},
            {Vector3f(p.x, p.y + size, p.z), c, Vector2f(0.5f, 1)}, {Vector3f(p.x - size, p.y + size, p.z), c, Vector2f(0, 1)},
        };
        // M, M, L, M, BL, ..., M, TL, M, L, M, M: doubled centres join halos.
        *out++ = centre;
        // Nine steps over eight rim points close the ring by repeating the first; 1 + 9 * 2 + 2
        // gives the 21 vertices.
        for (int k = 0; k < 9; ++k)
        {
            *out++ = centre;
            *out++ = rim[k % 8];
        }
        *out++ = centre;
        *out++ = centre;
        written += kVerticesPerHalo;
    }
    vbo.ReleaseChunk(chunk, written, 0);

    // The vertices are already in view space, so the view is identity for the draw. Both matrices
    // are copied first and put back even when the pass cannot be set.
    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    device.SetViewMatrix(Matrix4x4f::identity);
    Shader* shader = material->GetShader();
    if (const ChannelAssigns* channels = material->SetPassSlow(0, GetDefaultPassContext(), shader->GetActiveSubShaderIndex(), true))
    {
        static VertexFormat* s_Format = GetVertexFormatCache().GetVertexFormat(kHaloChannelMask);
        VertexDeclaration* declaration = s_Format != nullptr ? s_Format->GetVertexDeclaration(channels->sourceMap, nullptr) : nullptr;
        vbo.DrawChunk(chunk, *channels, declaration, 0, 0, 0, 0, 0);
    }
    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
}

void InitializeHaloManager()
{
    if (s_HaloManager != nullptr)
        return;
    s_HaloManager = new HaloManager();
    GetRenderManager().AddRenderable(kHaloRenderQueue, s_HaloManager);
}

void CleanupHaloManager()
{
    if (s_HaloManager == nullptr)
        return;
    // Unlisting comes before the delete, or the render manager would keep a dangling pointer.
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->RemoveRenderable(s_HaloManager);
    delete s_HaloManager;
    s_HaloManager = nullptr;
}
