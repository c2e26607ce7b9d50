/*
 * Gathers changes to a UI element as pending bits and later copies the changed state into the
 * canvas's render records in one pass. A typical setter stores its value, raises bits and queues
 * the renderer with its canvas through the manager, whose sync then calls SyncToRecords. Records
 * come from the canvas: AssignToCanvas links a handle to a fresh record and raises the bits to
 * fill it. Transform and canvas group messages use the same path, or mark the canvas's order dirty
 * when the set or order of records has to change.
 */
#include "Runtime/UI/CanvasRenderer.h"

#include <algorithm>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Scene/GameObjectQueries.h"
#include "Runtime/Scene/MessageIdentifier.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureFormat.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasManager.h"

IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(CanvasRenderer, &CanvasRenderer::InitializeClass, nullptr, &CanvasRenderer::CleanupClass)
IMPLEMENT_OBJECT_SERIALIZE(CanvasRenderer)

namespace canvasrenderer
{
constexpr uint16_t kAssignBits = 0xBFF;
// The canvas bounds depend on the matrix, so both go together. kSyncRebuildsBatches is left out,
// so that each caller decides whether a move also makes the batches dirty.
constexpr uint16_t kMovedBits = kSyncBounds | kSyncMatrix | kSyncClipRect;

// Starts at the parent, so callers mark the canvas itself. The walk goes up until it has marked an
// ancestor that has records: with an empty B inside an A with records, both are marked and nothing
// above A is.
void MarkAncestorCanvasesOrderDirty(Canvas* canvas)
{
    for (Canvas* parent = canvas != nullptr ? canvas->GetParentCanvas() : nullptr; parent != nullptr; parent = parent->GetParentCanvas())
    {
        parent->GetRenderList().MarkDirty(kCanvasOrderDirty);
        if (!parent->GetRenderList().records.empty())
            break;
    }
}

Canvas* NearestCanvas(Velka::GameObject& go) { return static_cast<Canvas*>(FindAncestorComponent(go, CLASS_ID(Canvas))); }
} // namespace canvasrenderer

void CanvasRenderer::InitializeClass()
{
    Velka::GameObject::RegisterMessageHandler(CLASS_ID(CanvasRenderer), kTransformChanged, &CanvasRenderer::OnTransformChangedMessage,
                                              kMessageDataInt);
    Velka::GameObject::RegisterMessageHandler(CLASS_ID(CanvasRenderer), kCanvasGroupChanged, &CanvasRenderer::OnCanvasGroupChangedMessage,
                                              kMessageDataNone);
}

void CanvasRenderer::CleanupClass() {}

CanvasRenderer::CanvasRenderer(MemLabelId label, ObjectCreationMode mode) : Component(label, mode) {}

CanvasRenderer::~CanvasRenderer()
{
    // Every way out leaves the dirty sets: a queued renderer destroyed
    // without its cleanup must not be synced through afterwards. After the
    // cleanup (the destructor may then run on the deletion thread) it has
    // left them already.
    if (!m_CleanedUp)
    {
        if (CanvasManager* manager = GetCanvasManager())
            manager->ForgetRenderer(*this);
        UnlinkHandles();
    }
    ReleaseSharedMeshData(m_MeshData);
    m_MeshData = nullptr;
}

// Bits only add up here. A sync follows only if Queue is called too, so the two go in pairs.
void CanvasRenderer::Raise(uint16_t bits) { m_Pending = uint16_t(m_Pending | bits); }

void CanvasRenderer::Queue()
{
    if (m_Canvas == nullptr)
        return;
    if (CanvasManager* manager = GetCanvasManager())
        manager->AddDirtyRenderer(m_Canvas, this);
}

void CanvasRenderer::Unqueue()
{
    if (CanvasManager* manager = GetCanvasManager())
        manager->RemoveDirtyRenderer(m_Canvas, this);
}

void CanvasRenderer::ChangeCanvas(Canvas* canvas)
{
    // Must come before the assignment: Unqueue finds the set through m_Canvas. Pending bits are
    // kept but not queued with the new canvas here.
    if (canvas != m_Canvas)
        Unqueue();
    m_Canvas = canvas;
}

// Unqueues while m_Canvas still names the set, then nulls it so that later changes do not queue
// with this canvas. Any other canvas is ignored.
void CanvasRenderer::ForgetCanvas(const Canvas& canvas)
{
    if (m_Canvas != &canvas)
        return;
    Unqueue();
    m_Canvas = nullptr;
}

void CanvasRenderer::UnlinkHandles()
{
    if (m_MainHandle.IsLinked())
        CanvasRenderList::Unlink(m_MainHandle, *m_MainHandle.list);
    if (m_PopHandle.IsLinked())
        CanvasRenderList::Unlink(m_PopHandle, *m_PopHandle.list);
}

void CanvasRenderer::SetColor(const ColorRGBAf& color)
{
    if (color.r != m_Color.r || color.g != m_Color.g || color.b != m_Color.b || color.a != m_Color.a)
        m_Color = color;
    // Raised even for the same colour: scripts rely on it to force a rebuild.
    Raise(kSyncColor | kSyncRebuildsBatches);
    Queue();
}

void CanvasRenderer::SetAlpha(float alpha) { SetColor(ColorRGBAf(m_Color.r, m_Color.g, m_Color.b, alpha)); }

void CanvasRenderer::EnableRectClipping(const Rectf& rect)
{
    // Exact comparison: the same rectangle again costs no rebuild. After DisableRectClipping it
    // does count as a change, because m_RectClipping is then false.
    if (m_RectClipping && rect.x == m_ClipRect.x && rect.y == m_ClipRect.y && rect.width == m_ClipRect.width &&
        rect.height == m_ClipRect.height)
        return;
    m_ClipRect = rect;
    m_RectClipping = true;
    Raise(kSyncClipRect | kSyncRebuildsBatches);
    Queue();
}

void CanvasRenderer::DisableRectClipping()
{
    if (!m_RectClipping)
        return;
    m_RectClipping = false;
    Raise(kSyncClipRect | kSyncRebuildsBatches);
    Queue();
}

void CanvasRenderer::SetHasPopInstruction(bool value)
{
    if (m_PopInstruction == value)
        return;
    m_PopInstruction = value;
    // The pop instruction has a record of its own, which comes from the canvas's walk, so the
    // order is marked dirty and no bits are raised.
    if (m_Canvas != nullptr)
        m_Canvas->GetRenderList().MarkDirty(kCanvasOrderDirty);
}

bool CanvasRenderer::ResizeMaterials(dynamic_array<int32_t>& materials, int count)
{
    count = std::max(count, 0);
    if (size_t(count) == materials.size())
        return false;
    materials.resize_initialized(size_t(count), 0);
    Raise(kSyncMaterials | kSyncRebuildsBatches);
    Queue();
    return true;
}

void CanvasRenderer::SetMaterialCount(int count) { ResizeMaterials(m_Materials, count); }
void CanvasRenderer::SetPopMaterialCount(int count) { ResizeMaterials(m_PopMaterials, count); }

Velka::Material* CanvasRenderer::GetMaterialIn(const dynamic_array<int32_t>& materials, int index)
{
    if (index < 0 || size_t(index) >= materials.size())
        return nullptr;
    // Materials are kept as instance IDs, so one that has gone, or an ID that belongs to something
    // else, reads as null instead of leaving a stale pointer.
    return dynamic_cast<Velka::Material*>(Object::IDToPointer(materials[size_t(index)]));
}

bool CanvasRenderer::SetMaterialIn(dynamic_array<int32_t>& materials, Velka::Material* material, int index)
{
    if (index < 0 || size_t(index) >= materials.size())
    {
        DebugStringToFile("Failed setting material. Index is out of bounds.", 0, __FILE__, __LINE__, kError);
        return false;
    }
    // An ID that no longer resolves counts as no material.
    const bool changed = GetMaterialIn(materials, index) != material;
    // Stored even when nothing counts as changed: null over an ID that no longer resolves becomes
    // 0 without causing a rebuild.
    materials[size_t(index)] = material != nullptr ? material->GetInstanceID() : 0;
    return changed;
}

void CanvasRenderer::SetMaterial(Velka::Material* material, int index)
{
    if (SetMaterialIn(m_Materials, material, index))
    {
        Raise(kSyncMaterials | kSyncRebuildsBatches);
        Queue();
    }
}

void CanvasRenderer::SetPopMaterial(Velka::Material* material, int index)
{
    if (SetMaterialIn(m_PopMaterials, material, index))
    {
        Raise(kSyncMaterials | kSyncRebuildsBatches);
        Queue();
    }
}

Velka::Material* CanvasRenderer::GetMaterial(int index) const { return GetMaterialIn(m_Materials, index); }
Velka::Material* CanvasRenderer::GetPopMaterial(int index) const { return GetMaterialIn(m_PopMaterials, index); }

void CanvasRenderer::SetTexture(Texture* texture)
{
    const TextureID id = texture != nullptr ? texture->GetTextureID() : TextureID(0);
    // Exactly a Texture2D: another class of the same format is not an alpha texture.
    const bool alpha = texture != nullptr && texture->GetClassID() == CLASS_ID(Texture2D) &&
                       static_cast<Texture2D*>(texture)->GetDataFormat() == kTexFormatAlpha8;
    if (id == m_Texture && alpha == m_AlphaTexture)
        return;
    m_Texture = id;
    m_AlphaTexture = alpha;
    Raise(kSyncMaterials | kSyncRebuildsBatches);
    Queue();
}

// Takes a snapshot: a reference on the shared mesh data plus copies of the bounds and submeshes.
// Submeshes or bounds changed on the mesh afterwards are not seen until this is called again, so
// passing the same mesh always raises the bits.
void CanvasRenderer::SetMesh(Mesh* mesh)
{
    ReleaseSharedMeshData(m_MeshData);
    m_MeshData = nullptr;
    dynamic_array<SubMesh>().swap(m_SubMeshes);
    m_LocalBounds = MinMaxAABB();
    if (mesh != nullptr)
    {
        m_MeshData = mesh->AcquireSharedMeshData();
        const AABB& bounds = mesh->GetBounds();
        m_LocalBounds = MinMaxAABB(bounds.GetCenter() - bounds.GetExtent(), bounds.GetCenter() + bounds.GetExtent());
        const unsigned count = mesh->GetSubMeshCount();
        m_SubMeshes.reserve(count);
        for (unsigned i = 0; i < count; ++i)
            m_SubMeshes.push_back(mesh->GetSubMesh(int(i)));
    }
    Raise(kSyncBounds | kSyncLocalBounds | kSyncGeometry | kSyncRebuildsBatches);
    Queue();
}

// Resets mesh, colour, main materials and texture. Clipping, culling, the pop instruction and the
// pop materials stay as they are.
void CanvasRenderer::Clear()
{
    SetMesh(nullptr);
    if (m_Color.r != 1 || m_Color.g != 1 || m_Color.b != 1 || m_Color.a != 1)
        m_Color = ColorRGBAf(1, 1, 1, 1);
    SetMaterialCount(0);
    if (m_Texture != 0 || m_AlphaTexture)
    {
        m_Texture = 0;
        m_AlphaTexture = false;
        Raise(kSyncMaterials | kSyncRebuildsBatches);
        Queue();
    }
    // kSyncWhenInactive lets this reach the records even when the object is inactive, where a sync
    // would otherwise be skipped and the old mesh kept there. The colour reset above relies on
    // this raise too.
    Raise(kSyncBounds | kSyncLocalBounds | kSyncMaterials | kSyncGeometry | kSyncColor | kSyncWhenInactive | kSyncRebuildsBatches);
    Queue();
}

void CanvasRenderer::SetCull(bool value)
{
    if (m_Cull == value)
        return;
    m_Cull = value;
    Raise(kSyncCull | kSyncRebuildsBatches);
    Queue();
}

void CanvasRenderer::AssignToCanvas(Canvas* canvas, bool pop)
{
    if (canvas == nullptr)
        return;
    ChangeCanvas(canvas);
    canvas->GetRenderList().Link(pop ? m_PopHandle : m_MainHandle);
    // A new record holds defaults, so its contents have to be written again even if nothing has
    // changed since the last walk.
    Raise(canvasrenderer::kAssignBits);
    // The walk has just reset the canvas's totals.
    m_CountedVertices = 0;
    m_CountedIndices = 0;
    Queue();
}

// Adds only the difference to what this renderer has already contributed, so the canvas's totals
// stay right without a recount. One submesh of 4 vertices and 6 indices counts as 8 and 12 with a
// pop instruction; culling it then changes the totals by -8 and -12. Submeshes past the fifth are
// not counted, as records have no slot for them.
void CanvasRenderer::UpdateGeometryCounts()
{
    if (m_Canvas == nullptr)
        return;
    int v = 0;
    int i = 0;
    if (!m_Cull)
        for (size_t s = 0; s < m_SubMeshes.size() && s < size_t(kCanvasRecordSlots); ++s)
        {
            v += int(m_SubMeshes[s].vertexCount);
            i += int(m_SubMeshes[s].indexCount);
        }
    if (m_PopInstruction)
    {
        v *= 2;
        i *= 2;
    }
    CanvasRenderList& list = m_Canvas->GetRenderList();
    if (v != m_CountedVertices)
    {
        list.vertexTotal += v - m_CountedVertices;
        m_CountedVertices = v;
    }
    if (i != m_CountedIndices)
    {
        list.indexTotal += i - m_CountedIndices;
        m_CountedIndices = i;
    }
}

void CanvasRenderer::SyncToRecords()
{
    // The bits survive each early return, so an unlinked or inactive renderer can catch up at a
    // later sync.
    if (!m_MainHandle.IsLinked() || m_Pending == 0)
        return;
    if ((m_Pending & kSyncWhenInactive) == 0 && (GetGameObjectPtr() == nullptr || !GetGameObject().IsActive()))
        return;
    if (m_Canvas != nullptr)
        AssertMsg(!m_Canvas->AreBatchJobsInFlight(), "canvas records written while its batch jobs run");

    struct Target
    {
        CanvasRenderList* list;
        CanvasRenderRecord* record;
        const dynamic_array<int32_t>* materials;
        int index;
    };
    // These point into the record arrays, so nothing below may append a record: growth could move
    // them. The main record takes the main materials and the pop record the pop materials; the
    // rest is shared.
    Target targets[2];
    int targetCount = 0;
    for (CanvasRecordHandle* handle : {&m_MainHandle, &m_PopHandle})
        if (handle->IsLinked() && handle->recordIndex >= 0 && size_t(handle->recordIndex) < handle->list->records.size())
            targets[targetCount++] = {handle->list, &handle->list->records[size_t(handle->recordIndex)],
                                      handle == &m_MainHandle ? &m_Materials : &m_PopMaterials, handle->recordIndex};
    const uint16_t bits = m_Pending;
    // Matrix, bounds and clip changes make the batches dirty only with this bit. The other steps
    // do so regardless.
    const bool rebuild = (bits & kSyncRebuildsBatches) != 0;
    // A slot needs both a submesh and a material: 3 submeshes with 2 materials give 2, and 7 with
    // 6 give 5.
    const auto slotCount = [](size_t subMeshes, size_t materials) {
        return uint32_t(std::min(std::min(subMeshes, materials), size_t(kCanvasRecordSlots)));
    };

    if (bits & kSyncDepth)
        for (int t = 0; t < targetCount; ++t)
        {
            targets[t].list->MarkDirty(kCanvasBatchesDirty);
            targets[t].record->ownIndex = targets[t].index;
            targets[t].record->rendererInstanceID = GetInstanceID();
        }
    // Matrix and local bounds are written before kSyncBounds is handled, because
    // UpdateCanvasBounds computes from both.
    if (bits & kSyncMatrix)
    {
        Matrix4x4f local;
        GetGameObject().QueryComponentTransform()->CalculateTransformMatrix(local);
        Matrix4x4f m;
        MultiplyMatrices3x4(m_MainHandle.list->rootSpaceMatrix, local, m);
        for (int t = 0; t < targetCount; ++t)
        {
            targets[t].record->matrix = m;
            if (rebuild)
                targets[t].list->MarkDirty(kCanvasBatchesDirty);
        }
    }
    if (bits & kSyncCull)
    {
        UpdateGeometryCounts();
        for (int t = 0; t < targetCount; ++t)
        {
            targets[t].list->MarkDirty(kCanvasBatchesDirty);
            targets[t].record->cull = m_Cull;
        }
    }
    if (bits & kSyncGeometry)
    {
        UpdateGeometryCounts();
        for (int t = 0; t < targetCount; ++t)
        {
            CanvasRenderRecord& record = *targets[t].record;
            targets[t].list->MarkDirty(kCanvasBatchesDirty);
            // The record takes its own reference, so it can outlast the renderer's hold on the
            // mesh data until the next sync.
            record.SetMeshData(m_MeshData);
            for (size_t s = 0; s < size_t(kCanvasRecordSlots); ++s)
                record.subMeshes[s] = s < m_SubMeshes.size() ? m_SubMeshes[s] : SubMesh();
            record.slotCount = slotCount(m_SubMeshes.size(), targets[t].materials->size());
        }
    }
    if (bits & kSyncLocalBounds)
        for (int t = 0; t < targetCount; ++t)
        {
            targets[t].list->MarkDirty(kCanvasBatchesDirty);
            targets[t].record->localBounds = m_LocalBounds;
        }
    if (bits & kSyncBounds)
        for (int t = 0; t < targetCount; ++t)
        {
            if (rebuild)
                targets[t].list->MarkDirty(kCanvasBatchesDirty);
            targets[t].record->UpdateCanvasBounds();
        }
    if (bits & kSyncClipRect)
        for (int t = 0; t < targetCount; ++t)
        {
            if (rebuild)
                targets[t].list->MarkDirty(kCanvasBatchesDirty);
            targets[t].record->clipEnabled = m_RectClipping;
            targets[t].record->clipRect = m_ClipRect;
        }
    if (bits & kSyncColor)
        for (int t = 0; t < targetCount; ++t)
        {
            targets[t].list->MarkDirty(kCanvasBatchesDirty);
            targets[t].record->color = m_Color;
        }
    if (bits & kSyncGroupAlpha)
    {
        // The walk ends below the canvas's own object, so a group on the canvas itself is not
        // counted here; with no canvas it goes to the root.
        const Transform* stop =
            m_Canvas != nullptr && m_Canvas->GetGameObjectPtr() != nullptr ? m_Canvas->GetGameObject().QueryComponentTransform() : nullptr;
        const float alpha = ComputeGroupAlpha(GetGameObject().QueryComponentTransform(), stop, 1.0f);
        for (int t = 0; t < targetCount; ++t)
        {
            targets[t].list->MarkDirty(kCanvasBatchesDirty);
            targets[t].record->groupAlpha = alpha;
        }
    }
    if (bits & kSyncMaterials)
        for (int t = 0; t < targetCount; ++t)
        {
            CanvasRenderRecord& record = *targets[t].record;
            const dynamic_array<int32_t>& materials = *targets[t].materials;
            targets[t].list->MarkDirty(kCanvasBatchesDirty);
            for (size_t s = 0; s < size_t(kCanvasRecordSlots); ++s)
                record.materials[s] = s < materials.size() ? materials[s] : 0;
            record.slotCount = slotCount(m_SubMeshes.size(), materials.size());
            record.texture = m_Texture;
            record.alphaTexture = m_AlphaTexture;
        }
    m_Pending = 0;
}

bool CanvasRenderer::IsPixelAligned() const
{
    return m_Canvas != nullptr && m_Canvas->GetRenderMode() != kRenderModeWorldSpace && m_Canvas->GetPixelPerfect();
}

void CanvasRenderer::OnTransformChangedMessage(Object* receiver, int, MessageData& data)
{
    auto* renderer = static_cast<CanvasRenderer*>(receiver);
    const uint32_t mask = uint32_t(data.m_Data);
    // One-shot: the first message spends the flag. If that message carries kAncestorChanged and
    // the renderer is not pixel aligned, the move is synced without kSyncRebuildsBatches and does
    // not make the batches dirty; the parenting and sibling checks are skipped.
    if (renderer->m_PixelCheckPending)
    {
        renderer->m_PixelCheckPending = false;
        if ((mask & kAncestorChanged) != 0 && !renderer->IsPixelAligned())
        {
            renderer->Raise(canvasrenderer::kMovedBits);
            renderer->Queue();
            return;
        }
    }
    CanvasRenderList* linked = renderer->m_MainHandle.list;
    if ((mask & kParentingChanged) != 0)
    {
        Canvas* found = canvasrenderer::NearestCanvas(renderer->GetGameObject());
        renderer->ChangeCanvas(found);
        if (found != nullptr)
        {
            found->GetRenderList().MarkDirty(kCanvasOrderDirty);
            // The record still sits in the old canvas's list, as ChangeCanvas leaves handles
            // alone, so both canvases need a new walk.
            if (linked != nullptr && linked != &found->GetRenderList())
                linked->MarkDirty(kCanvasOrderDirty);
            canvasrenderer::MarkAncestorCanvasesOrderDirty(found);
        }
        else if (linked != nullptr)
            linked->MarkDirty(kCanvasOrderDirty);
    }
    if ((mask & kSiblingOrderChanged) != 0 && linked != nullptr)
        linked->MarkDirty(kCanvasOrderDirty);
    // On a pixel-perfect canvas a move can shift how edges fall on pixels, so the dimensions
    // message goes out although the size need not have changed.
    if ((mask & (kPositionChanged | kRotationChanged | kScaleChanged)) != 0 && renderer->IsPixelAligned())
    {
        MessageData none;
        renderer->GetGameObject().SendMessageAny(kOnRectTransformDimensionsChange, none);
    }
    // Read again, because handlers of the message may have relinked the renderer. With the order
    // already dirty nothing is raised: the coming walk assigns a new record and raises its own
    // bits.
    linked = renderer->m_MainHandle.list;
    if (linked == nullptr || !linked->IsDirty(kCanvasOrderDirty))
    {
        renderer->Raise(canvasrenderer::kMovedBits | kSyncRebuildsBatches);
        renderer->Queue();
    }
}

void CanvasRenderer::OnCanvasGroupChangedMessage(Object* receiver, int, MessageData&)
{
    auto* renderer = static_cast<CanvasRenderer*>(receiver);
    // The alpha is worked out at the sync, so several group changes before it cost one walk up the
    // hierarchy.
    renderer->Raise(kSyncGroupAlpha | kSyncRebuildsBatches);
    renderer->Queue();
}

void CanvasRenderer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (GetGameObjectPtr() == nullptr || !GetGameObject().IsActive() || m_MainHandle.IsLinked() || (int(mode) & 1) != 0)
        return;
    Canvas* found = canvasrenderer::NearestCanvas(GetGameObject());
    ChangeCanvas(found);
    if (found != nullptr)
    {
        found->GetRenderList().MarkDirty(kCanvasOrderDirty);
        canvasrenderer::MarkAncestorCanvasesOrderDirty(found);
    }
}

void CanvasRenderer::CheckConsistency()
{
    // Only a new walk is asked for; AssignToCanvas then raises the bits that refill the record.
    if (m_MainHandle.IsLinked())
        m_MainHandle.list->MarkDirty(kCanvasOrderDirty);
}

void CanvasRenderer::MainThreadCleanup()
{
    // Order matters: unlinking drops the records' mesh data at once, and Clear queues the renderer
    // again while it has a canvas, so leaving the sets has to come after it.
    UnlinkHandles();
    Clear();
    Unqueue();
    // Queued under an earlier canvas too, it leaves that set as well.
    if (CanvasManager* manager = GetCanvasManager())
        manager->ForgetRenderer(*this);
    m_CleanedUp = true;
    Super::MainThreadCleanup();
}
