/*
 * Keeps each billboard renderer in a scene tied to an entry of the batch manager and draws through
 * that entry. Register and Unregister take and give back the entry as the renderer enters or
 * leaves the scene, changes its asset or is reloaded. A map shared by the class lists the
 * renderers of each entry, so that a camera callback can pass a changed group material to them.
 * UpdateTransformInfo prepares the scales and the rotation that the batched draw later reads.
 * InitializeClass must run before a renderer can register, because it creates that map.
 */
#include "Runtime/Renderers/BillboardRenderer.h"

#include <cmath>
#include <map>
#include <vector>

#include "Runtime/Camera/RendererDrawHelpers.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Renderers/BillboardBatchManager.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/MessageHandler.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/Misc/GlobalCallbacks.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "Runtime/Shaders/Material.h"

IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(BillboardRenderer, &BillboardRenderer::InitializeClass, nullptr, &BillboardRenderer::CleanupClass)
IMPLEMENT_OBJECT_SERIALIZE(BillboardRenderer)

namespace
{
// Keyed by entry index in s_EntryUsers. The pointers are not owned, so a renderer must take itself
// out through Unregister before it dies.
struct EntryUsers
{
    std::vector<BillboardRenderer*> renderers;
    // The material last handed out; the all-ones value: none yet.
    Velka::Material* material = reinterpret_cast<Velka::Material*>(~uintptr_t(0));
};
std::map<int, EntryUsers>* s_EntryUsers = nullptr;

// A marker apart from null is needed because null is a real answer of the manager, given for an
// entry without a group.
Velka::Material* NoneHandedOut() { return reinterpret_cast<Velka::Material*>(~uintptr_t(0)); }

void CameraCallback(Camera*) { BillboardRenderer::RefreshBillboardMaterials(); }

BillboardRenderer* RendererOf(const RenderMultipleMeshItem& item)
{
    // The type is checked before the cast, since a run may hold items with no draw interface or
    // with one of another renderer type. Callers must handle the null.
    if (item.renderer == nullptr || item.renderer->GetRendererType() != kRendererBillboard)
        return nullptr;
    return &static_cast<BillboardRendererDrawInterface*>(item.renderer)->GetRenderer();
}
} // namespace

int BillboardRendererDrawInterface::GetInstanceID() const { return m_Renderer.GetInstanceID(); }
const MaterialPropertyBlock* BillboardRendererDrawInterface::GetPropertyBlock() const { return m_Renderer.GetCustomProperties(); }

BillboardRenderer::BillboardRenderer(MemLabelId label, ObjectCreationMode mode) : Renderer(kRendererBillboard, label, mode)
{
    SetShadowCastingMode(kShadowCastingOff);
    SetReceiveShadows(false);
    SetReflectionProbeUsage(0);
    SetUseLightProbes(false);
}

BillboardRenderer::~BillboardRenderer() { Unregister(); }

void BillboardRenderer::InitializeClass()
{
    Velka::GameObject::RegisterMessageHandler(CLASS_ID(BillboardRenderer), kDidDeleteBillboard, &DidDeleteBillboard,
                                              kDidDeleteBillboard.m_DataType);
    Velka::GameObject::RegisterMessageHandler(CLASS_ID(BillboardRenderer), kDidModifyBillboardBounds, &DidModifyBillboardBounds,
                                              kDidModifyBillboardBounds.m_DataType);
    if (s_EntryUsers == nullptr)
        s_EntryUsers = new std::map<int, EntryUsers>();
    // The manager's own camera callback goes first.
    GetBillboardBatchManager();
    GlobalCallbacks::Get().beforeCameraRender.Register(&CameraCallback);
}

void BillboardRenderer::CleanupClass()
{
    // The callback goes first, as it walks the map deleted next. The null pointer then lets a late
    // Unregister skip the map.
    GlobalCallbacks::Get().beforeCameraRender.Unregister(&CameraCallback);
    delete s_EntryUsers;
    s_EntryUsers = nullptr;
}

template<class TransferFunction>
void BillboardRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Billboard, "m_Billboard");
}

void BillboardRenderer::DidDeleteBillboard(Object* receiver, int, MessageData&)
{
    // Drops the resolved pointer and the list node but keeps m_Entry, so the manager's copy stays
    // held until Unregister. Without m_Asset the local bounds become zero at their next update.
    auto* renderer = static_cast<BillboardRenderer*>(receiver);
    renderer->m_Asset = nullptr;
    renderer->m_AssetNode.RemoveFromList();
}

void BillboardRenderer::DidModifyBillboardBounds(Object* receiver, int, MessageData&)
{
    auto* renderer = static_cast<BillboardRenderer*>(receiver);
    renderer->SetTransformDirty();
    renderer->BoundsChanged();
}

void BillboardRenderer::RefreshAsset()
{
    // The assignment resolves the reference, and the resolved pointers are compared. An unchanged
    // asset therefore costs no bounds update, and its node stays in the list it is in.
    BillboardAsset* asset = m_Billboard;
    if (asset == m_Asset)
        return;
    m_Asset = asset;
    SetTransformDirty();
    BoundsChanged();
    // The node can sit in one list at a time, so it leaves the old asset's users before it joins
    // the new one's.
    m_AssetNode.RemoveFromList();
    if (asset != nullptr)
        asset->AddUser(m_AssetNode);
}

void BillboardRenderer::SetBillboard(PPtr<BillboardAsset> billboard)
{
    if (billboard == m_Billboard)
        return;
    // The flag is read once because Unregister and Register leave m_Registered alone. A renderer
    // outside the scene just stores the reference and gets its entry in AddToScene.
    const bool registered = m_Registered;
    if (registered)
        Unregister();
    m_Billboard = billboard;
    RefreshAsset();
    if (registered)
        Register();
}

void BillboardRenderer::Register()
{
    const int entry = GetBillboardBatchManager().AddBillboardAsset(m_Billboard);
    // A null reference yields -1. m_Entry then stays -1 while the caller still sets m_Registered,
    // so the flag means "in the scene", not "has an entry".
    if (entry < 0 || s_EntryUsers == nullptr)
        return;
    m_Entry = entry;
    EntryUsers& users = (*s_EntryUsers)[entry];
    // A renderer that joins an entry already in use must take the current material here: the
    // camera refresh hands out a material only when it changes, and would pass the newcomer by.
    m_Material = users.material != NoneHandedOut() ? users.material : nullptr;
    users.renderers.push_back(this);
}

void BillboardRenderer::Unregister()
{
    // Makes a second call harmless to the manager's count: MainThreadCleanup and the destructor
    // both come here, and the entry is released once.
    if (m_Entry < 0)
        return;
    if (s_EntryUsers != nullptr)
    {
        auto it = s_EntryUsers->find(m_Entry);
        if (it != s_EntryUsers->end())
            std::erase(it->second.renderers, this);
    }
    // Asks for the existing manager rather than GetBillboardBatchManager, which would create a new
    // one during shutdown.
    if (BillboardBatchManager* manager = GetBillboardBatchManagerPtr())
        manager->ReleaseBillboardAsset(m_Entry);
    m_Entry = -1;
    m_Material = nullptr;
}

void BillboardRenderer::RefreshBillboardMaterials()
{
    if (s_EntryUsers == nullptr)
        return;
    for (auto it = s_EntryUsers->begin(); it != s_EntryUsers->end();)
    {
        // An unused record goes together with its last material, so a later user of the same index
        // starts from the marker again. Erasing returns the next iterator, hence the loop without
        // an increment.
        if (it->second.renderers.empty())
        {
            it = s_EntryUsers->erase(it);
            continue;
        }
        Velka::Material* material = GetBillboardBatchManager().GetRendererMaterial(it->first);
        // The marker differs from null too, so the first pass stores even a null material. Later
        // passes touch the renderers only after the manager returns another pointer.
        if (material != it->second.material)
        {
            it->second.material = material;
            for (BillboardRenderer* r : it->second.renderers)
                r->m_Material = material;
        }
        ++it;
    }
}

void BillboardRenderer::UpdateRenderer()
{
    Super::UpdateRenderer();
    // Fetches the material directly, without waiting for the next camera callback.
    m_Material = m_Registered && m_Entry >= 0 ? GetBillboardBatchManager().GetRendererMaterial(m_Entry) : nullptr;
}

void BillboardRenderer::AddToScene()
{
    Super::AddToScene();
    // The base class decides whether the renderer really is in the scene, so it runs first. The
    // flag keeps repeated calls from taking a second reference on the entry.
    if (IsInScene() && !m_Registered)
    {
        Register();
        m_Registered = true;
    }
}

void BillboardRenderer::RemoveFromScene()
{
    Super::RemoveFromScene();
    if (!IsInScene() && m_Registered)
    {
        Unregister();
        m_Registered = false;
    }
}

void BillboardRenderer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Loading writes m_Billboard without going through SetBillboard, so the resolved asset and the
    // entry may still belong to the old reference. Both are brought up to date here.
    RefreshAsset();
    if (m_Registered)
    {
        Unregister();
        Register();
        BoundsChanged();
    }
}

void BillboardRenderer::MainThreadCleanup()
{
    m_AssetNode.RemoveFromList();
    Unregister();
    m_Registered = false;
    Super::MainThreadCleanup();
}

PPtr<Velka::Material> BillboardRenderer::GetMaterial(int) const
{
    return m_Material != nullptr ? PPtr<Velka::Material>(m_Material->GetInstanceID()) : PPtr<Velka::Material>();
}

void BillboardRenderer::UpdateLocalAABB()
{
    if (m_Asset == nullptr)
    {
        m_TransformInfo.localAABB = AABB::zero;
        return;
    }
    const float width = m_Asset->GetWidth(), height = m_Asset->GetHeight();
    // Centre and half sizes. The depth equals the width because the billboard turns about its up
    // axis. With width 3, height 3 and bottom -0.25 the centre is at y 1.25 and the box spans
    // -0.25 to 2.75.
    m_TransformInfo.localAABB =
        AABB(Vector3f(0, m_Asset->GetBottom() + height * 0.5f, 0), Vector3f(width * 0.5f, height * 0.5f, width * 0.5f));
}

void BillboardRenderer::UpdateTransformInfo()
{
    Super::UpdateTransformInfo();
    if (!IsTransformDirty())
        return;
    const Transform& transform = GetTransform();
    const Vector3f s = transform.GetWorldScaleLossy();
    const Vector3f p = transform.GetPosition();
    const float r = QuaternionToEuler(transform.GetRotation()).y;
    const float twoPi = kBillboardTwoPi;
    m_WidthScale = s.x;
    m_HeightScale = s.y;
    // Wraps the angle into one turn from 0 up, negative ones included: -1.57 / 6.28 floors to -1,
    // so a whole turn is added and 4.71 results.
    m_Rotation = r - std::floor(r / twoPi) * twoPi;
    // The matrix gets no rotation, as m_Rotation travels separately. The x scale also serves for
    // z, so the object's own z scale has no effect.
    m_TransformInfo.worldMatrix.SetTRS(p, Quaternionf(), Vector3f(s.x, s.y, s.x));
    TransformAABB(m_TransformInfo.localAABB, m_TransformInfo.worldMatrix, m_TransformInfo.worldAABB);
}

void BillboardRenderer::DrawSingle(const ChannelAssigns& channels)
{
    // The world matrix carries the scale already.
    GetBillboardBatchManager().RenderSingle(channels, m_Entry, 1.0f, 1.0f, m_Rotation, m_Extra);
}

void BillboardRenderer::Render(int, const ChannelAssigns& channels)
{
    // Also guards m_Entry: Unregister clears both together, so a material implies a valid entry
    // for DrawSingle.
    if (m_Material == nullptr)
        return;
    GetBillboardBatchManager().ApplyShaderProperties(GetCustomProperties());
    DrawSingle(channels);
}

void BillboardRenderer::RenderMultiple(const RenderMultipleMeshData& data, const ChannelAssigns& channels)
{
    if (data.count <= 0)
        return;
    BillboardBatchManager& manager = GetBillboardBatchManager();
    const BillboardRenderer* first = RendererOf(data.items[0]);
    // One property block serves the whole run: the first item's, laid over the camera's.
    manager.ApplyShaderProperties(first != nullptr ? first->GetCustomProperties() : nullptr);
    auto drawRange = [&](int begin, int end) {
        if (end - begin == 1)
        {
            BillboardRenderer* r = RendererOf(data.items[begin]);
            if (r == nullptr || r->m_Entry < 0)
                return;
            // RenderSingle draws at the origin of the current world matrix, so the item's matrix
            // has to be set before it.
            SetupObjectMatrix(data.items[begin].matrix, data.items[begin].transformType);
            r->DrawSingle(channels);
            return;
        }
        BillboardRenderer* head = RendererOf(data.items[begin]);
        Velka::Material* material = head != nullptr ? static_cast<Velka::Material*>(head->GetMaterial(0)) : nullptr;
        if (!manager.BeginBatch(material, channels))
            return;
        for (int i = begin; i < end; ++i)
            if (BillboardRenderer* r = RendererOf(data.items[i]))
                manager.AddInstance(r->m_Entry, data.items[i].matrix.GetPosition(), r->m_WidthScale, r->m_HeightScale, r->m_Rotation,
                                    r->m_Extra);
        manager.EndBatch();
    };
    int begin = 0;
    uint32_t vertices = 0, indices = 0;
    for (int i = 0; i < data.count; ++i)
    {
        const BillboardRenderer* r = RendererOf(data.items[i]);
        if (r != nullptr && r->m_Entry >= 0)
        {
            const BillboardAssetRenderData& rd = manager.GetRenderData(r->m_Entry);
            vertices += rd.vertexCount;
            indices += rd.indexCount;
        }
        // The item that passes a limit still belongs to the batch it closes. With 6 indices each,
        // the 5334th billboard brings the total to 32004 and is drawn with the 5333 before it.
        // Without dynamic batching each item closes its own range and takes the single path.
        if (!data.dynamicBatching || vertices > kMaxBatchVertices || indices > kMaxBatchIndices)
        {
            drawRange(begin, i + 1);
            begin = i + 1;
            vertices = indices = 0;
        }
    }
    if (begin < data.count)
        drawRange(begin, data.count);
}
