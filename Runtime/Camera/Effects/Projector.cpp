/*
 * Draws a material over the renderers a camera has already culled, with matrices that map each
 * object's vertices into the projector's own volume. Registration hands a small renderable to the
 * render manager, and that renderable calls back into Render. Render builds the world-space
 * matrices once through BuildData, filters the visible renderers by layer and bounds, and sets the
 * material's passes again for each one that remains. The stored queue doubles as the registration
 * state, so adding and removing both have to keep it current.
 */
#include "Runtime/Camera/Effects/Projector.h"

#include <cmath>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RendererDrawHelpers.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Math/Geometry/CullingPlanes.h"
#include "Runtime/Math/Geometry/Plane.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/Transfer/AllowNameConversion.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"

IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(Projector, &Projector::InitializeClass, nullptr, nullptr)
IMPLEMENT_OBJECT_SERIALIZE(Projector)

namespace
{
constexpr int kDefaultProjectorQueue = 2501;

bool Finite(const Matrix4x4f& m)
{
    for (int i = 0; i < 16; ++i)
        if (!std::isfinite(m.m_Data[i]))
            return false;
    return true;
}

// Keeps the sign and raises the magnitude to at least 1e-8: 0 becomes 1e-8 and -1e-9 becomes
// -1e-8. A NaN fails the comparison and passes through, to be rejected later by BuildData.
float AwayFromZero(float v)
{
    if (std::fabs(v) < 1e-8f)
        return v < 0.0f ? -1e-8f : 1e-8f;
    return v;
}

Matrix4x4f Scale(float x, float y, float z)
{
    Matrix4x4f m;
    m.SetScale(Vector3f(x, y, z));
    return m;
}

Matrix4x4f Translate(float x, float y, float z)
{
    Matrix4x4f m;
    m.SetTranslate(Vector3f(x, y, z));
    return m;
}

// A name that is not a built-in matrix is ignored without a message.
void SetBuiltinMatrix(const char* name, const Matrix4x4f& value)
{
    int index = -1;
    if (IsBuiltinMatrixParam(name, index))
        GetGfxDevice().GetBuiltinParamValues().GetMatrix(index) = value;
}
} // namespace

Projector::Projector(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode) { m_Renderable.owner = this; }

Projector::~Projector() = default;

void Projector::InitializeClass()
{
    // Data stored under the first spelling is read into the field named by the second, so the
    // second must match the name used in Transfer.
    RegisterAllowNameConversion("Projector", "m_IsOrthoGraphic", "m_Orthographic");
    RegisterAllowNameConversion("Projector", "m_OrthoGraphicSize", "m_OrthographicSize");
}

template<class TransferFunction>
void Projector::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_NearClipPlane, "m_NearClipPlane", TransferMetaFlags(0x800));
    transfer.Transfer(m_FarClipPlane, "m_FarClipPlane", TransferMetaFlags(0x800));
    transfer.Transfer(m_FieldOfView, "m_FieldOfView", TransferMetaFlags(0x800));
    transfer.Transfer(m_AspectRatio, "m_AspectRatio");
    transfer.Transfer(m_Orthographic, "m_Orthographic");
    transfer.Align();
    transfer.Transfer(m_OrthographicSize, "m_OrthographicSize");
    transfer.Transfer(m_Material, "m_Material", TransferMetaFlags(0x800));
    CameraBitField ignore{m_IgnoreLayers};
    transfer.Transfer(ignore, "m_IgnoreLayers");
}

void Projector::Reset()
{
    Super::Reset();
    m_NearClipPlane = 0.1f;
    m_FarClipPlane = 100.0f;
    m_FieldOfView = 60.0f;
    m_AspectRatio = 1.0f;
    m_Orthographic = false;
    m_OrthographicSize = 10.0f;
    m_IgnoreLayers = 0;
}

void Projector::CheckConsistency()
{
    Super::CheckConsistency();
    if (m_Orthographic)
    {
        // An orthographic projector may have far before near; only a gap under 0.01 is widened, in
        // the direction it already has. Near 5 and far 4.995 give d = -0.005, so far becomes 4.99.
        const float d = m_FarClipPlane - m_NearClipPlane;
        if (std::fabs(d) < 0.01f)
            m_FarClipPlane = m_NearClipPlane + 0.01f * (d < 0.0f ? -1.0f : 1.0f);
    }
    else
    {
        // Near is raised first because the far test uses it: near 0 and far 0 end as 0.01 and
        // 0.02.
        m_NearClipPlane = std::max(m_NearClipPlane, 0.01f);
        if (m_NearClipPlane + 0.01f > m_FarClipPlane)
            m_FarClipPlane = m_NearClipPlane + 0.01f;
    }
    m_FieldOfView = AwayFromZero(m_FieldOfView);
    m_AspectRatio = AwayFromZero(m_AspectRatio);
    m_OrthographicSize = AwayFromZero(m_OrthographicSize);
}

void Projector::AddToManager()
{
    // Makes a repeated call move the registration instead of adding a second one.
    RemoveFromManager();
    Velka::Material* material = m_Material;
    int queue = material != nullptr ? material->GetActualRenderQueue() : kDefaultProjectorQueue;
    if (queue == 2000)
        queue = kDefaultProjectorQueue;
    // The manager gets the address of a member, so the registration must end before this component
    // is destroyed.
    GetRenderManager().AddRenderable(queue, &m_Renderable);
    m_RegisteredQueue = queue;
}

void Projector::RemoveFromManager()
{
    if (m_RegisteredQueue == -1)
        return;
    // The manager may already be gone; the queue is reset to -1 either way.
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->RemoveRenderable(&m_Renderable);
    m_RegisteredQueue = -1;
}

bool Projector::BuildData(Data& out) const
{
    const float n = m_NearClipPlane, f = m_FarClipPlane;
    for (float v : {n, f, m_FieldOfView, m_AspectRatio, m_OrthographicSize})
        if (!std::isfinite(v))
            return false;
    Matrix4x4f p;
    if (m_Orthographic)
    {
        const float w = m_OrthographicSize * m_AspectRatio;
        p.SetOrtho(-w, w, -m_OrthographicSize, m_OrthographicSize, n, f);
    }
    else
        p.SetPerspective(m_FieldOfView, m_AspectRatio, n, f);
    // The projection matrices look along -z, so local z is negated before they are applied.
    const Matrix4x4f flip = Scale(1, 1, -1);
    Matrix4x4f w = Matrix4x4f::identity;
    if (const Velka::GameObject* go = GetGameObjectPtr())
        if (const Transform* transform = go->QueryComponentTransform())
            w = transform->GetWorldToLocalMatrixNoScale();
    // The first output row reads the local z: the projector looks along +z.
    Matrix4x4f a = Matrix4x4f::identity;
    a.Get(0, 0) = 0.0f;
    a.Get(0, 2) = 1.0f;
    // Read from the right: world to local, halve x and y, negate z, project, then add half of w.
    // After the divide by w, the frustum edges -1 and 1 become 0 and 1.
    out.texture = Translate(0.5f, 0.5f, 0) * p * flip * Scale(0.5f, 0.5f, 1) * w;
    // The first component is local z divided by far: with far 100, a point 50 ahead gives 0.5.
    out.distance = a * Scale(1 / f, 1 / f, 1 / f) * w;
    // The first component of clip runs from 0 at near to 1 at far: with planes 0.1 and 100, a
    // local z of 50 gives 49.9 / 99.9, about 0.4995. Equal planes divide by zero here, and the
    // finite test at the end then returns false.
    const float depth = 1 / (f - n);
    out.clip = a * Scale(depth, depth, depth) * Translate(-n, -n, -n) * w;
    out.viewProjection = p * flip * w;
    return Finite(out.texture) && Finite(out.distance) && Finite(out.clip) && Finite(out.viewProjection);
}

void Projector::Render(const CullResults& cullResults)
{
    Velka::Material* material = m_Material;
    if (material == nullptr || cullResults.replacementShader != nullptr)
        return;
    RenderManager* manager = GetRenderManagerPtr();
    Camera* camera = manager != nullptr ? manager->GetCurrentCamera() : nullptr;
    const Velka::GameObject* go = GetGameObjectPtr();
    const uint32_t layerBit = 1u << ((go != nullptr ? go->GetLayer() : 0) & 31);
    if (camera == nullptr || (camera->GetCullingMask() & layerBit) == 0)
        return;
    Data data;
    if (!BuildData(data))
        return;
    Shader* shader = material->GetShader();
    const Corvex::IntShader* parsed = shader != nullptr ? shader->GetParsedShader() : nullptr;
    const int passCount = parsed != nullptr && !parsed->subShaders.empty() ? int(parsed->subShaders[0]->passes.size()) : 0;

    GfxDevice& device = GetGfxDevice();
    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    Plane planes[6];
    // No object matrix is in this product, so the planes are in world space and match the world
    // bounds tested in the loop.
    ExtractProjectionPlanes(data.viewProjection, planes);
    Corvex::ShaderPassContext& context = GetDefaultPassContext();
    for (const VisibleRenderer& visible : cullResults.visibleRenderers)
    {
        BaseRenderer* renderer = visible.renderer;
        if (renderer == nullptr)
            continue;
        const int layer = renderer->GetLayer();
        if (((m_IgnoreLayers >> (layer & 31)) & 1u) != 0)
            continue;
        const TransformInfo& info = renderer->GetTransformInfo();
        if (!IntersectAABBFrustumFull(info.worldAABB, planes))
            continue;
        const Matrix4x4f& r = info.worldMatrix;
        // The renderer's world matrix goes on the right, so a shader can apply the result to
        // object-space vertices. The values differ per renderer, which is why the passes are set
        // again inside this loop.
        SetBuiltinMatrix("_Projector", data.texture * r);
        SetBuiltinMatrix("_ProjectorDistance", data.distance * r);
        SetBuiltinMatrix("_ProjectorClip", data.clip * r);
        SetupObjectMatrix(r, TransformType(info.transformType));
        for (int pass = 0; pass < passCount; ++pass)
        {
            const ChannelAssigns* channels = material->SetPassSlow(pass, context, 0, true);
            if (channels == nullptr)
                continue;
            for (int slot = 0; slot < renderer->GetMaterialCount(); ++slot)
            {
                Velka::Material* slotMaterial = renderer->GetMaterial(slot);
                Shader* slotShader = slotMaterial != nullptr ? slotMaterial->GetShader() : nullptr;
                const Corvex::IntShader* slotParsed = slotShader != nullptr ? slotShader->GetParsedShader() : nullptr;
                // Tested per slot, so one renderer can have some subsets skipped and others drawn.
                // A slot without a material or a parsed shader is still drawn.
                if (slotParsed != nullptr && slotParsed->ignoreProjector)
                    continue;
                renderer->Render(renderer->GetSubsetIndex(slot), *channels);
            }
        }
    }
    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
}
