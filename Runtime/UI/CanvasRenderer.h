#pragma once
// CanvasRenderer (class 222): what one UI element draws (a mesh's geometry,
// up to five materials, a texture, a colour, a clip rect, a cull switch and
// an optional pop draw after its descendants). Setters only store values,
// raise pending-change bits and queue the renderer with the canvas manager;
// once per canvas update the queued renderers write their changes into
// their records (SyncToRecords). The renderer never builds geometry.
// Threading: main thread only; records change only in SyncToRecords, never
// while the canvas's batch jobs read them.
// Ownership: the renderer holds one counted reference on its mesh data.
// Errors: a material index at or past the count logs "Failed setting
// material. Index is out of bounds." and changes nothing.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Math/Color/ColorRGBA.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/UI/CanvasRenderList.h"

class Canvas;
namespace Velka
{
class Material;
}
class Texture;

enum CanvasRendererSyncFlags : uint16_t
{
    kSyncBounds = 0x001,
    kSyncMatrix = 0x002,
    kSyncLocalBounds = 0x004,
    kSyncMaterials = 0x008,
    kSyncClipRect = 0x010,
    kSyncGeometry = 0x020,
    kSyncColor = 0x040,
    kSyncGroupAlpha = 0x080,
    kSyncDepth = 0x100,
    kSyncCull = 0x200,
    kSyncWhenInactive = 0x400,
    kSyncRebuildsBatches = 0x800,
};

class CanvasRenderer : public Velka::Component
{
    REGISTER_DERIVED_CLASS(CanvasRenderer, Component)
    DECLARE_OBJECT_SERIALIZE()
public:
    CanvasRenderer(MemLabelId label, ObjectCreationMode mode);

    static void InitializeClass();
    static void CleanupClass();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void MainThreadCleanup() override;

    void SetColor(const ColorRGBAf& color);
    const ColorRGBAf& GetColor() const { return m_Color; }
    float GetAlpha() const { return m_Color.a; }
    void SetAlpha(float alpha);
    void EnableRectClipping(const Rectf& rect);
    void DisableRectClipping();
    bool HasRectClipping() const { return m_RectClipping; }
    const Rectf& GetClipRect() const { return m_ClipRect; }
    bool HasPopInstruction() const { return m_PopInstruction; }
    void SetHasPopInstruction(bool value);
    int GetMaterialCount() const { return int(m_Materials.size()); }
    void SetMaterialCount(int count);
    void SetMaterial(Velka::Material* material, int index);
    Velka::Material* GetMaterial(int index) const;
    int GetPopMaterialCount() const { return int(m_PopMaterials.size()); }
    void SetPopMaterialCount(int count);
    void SetPopMaterial(Velka::Material* material, int index);
    Velka::Material* GetPopMaterial(int index) const;
    void SetTexture(Texture* texture);
    TextureID GetTextureID() const { return m_Texture; }
    bool IsAlphaTexture() const { return m_AlphaTexture; }
    void SetMesh(Mesh* mesh);
    void Clear();
    bool GetCull() const { return m_Cull; }
    void SetCull(bool value);
    int GetRelativeDepth() const { return m_MainHandle.recordIndex; }
    int GetAbsoluteDepth() const { return m_MainHandle.IsLinked() ? m_MainHandle.absoluteDepth : -1; }
    bool HasMoved() const { return (m_Pending & (kSyncBounds | kSyncMatrix | kSyncLocalBounds | kSyncWhenInactive)) != 0; }
    bool GetIsMask() const { return false; }
    void SetIsMask(bool) {}

    uint16_t GetPendingChanges() const { return m_Pending; }
    Canvas* GetCanvas() const { return m_Canvas; }
    const CanvasRecordHandle& GetMainHandle() const { return m_MainHandle; }
    const CanvasRecordHandle& GetPopHandle() const { return m_PopHandle; }
    int GetCountedVertices() const { return m_CountedVertices; }
    int GetCountedIndices() const { return m_CountedIndices; }

    // The canvas's hierarchy walk: links the main (or pop) handle to a new
    // record of the canvas's list and raises every bit but kSyncWhenInactive.
    void AssignToCanvas(Canvas* canvas, bool pop);
    // Writes the pending changes into the records; called by the canvas
    // manager once per canvas update.
    void SyncToRecords();
    void MarkPixelCheckPending() { m_PixelCheckPending = true; }
    // The canvas goes (its list released): the renderer forgets it.
    void ForgetCanvas(const Canvas& canvas);

protected:
    ~CanvasRenderer() override;

private:
    static void OnTransformChangedMessage(Object* receiver, int messageID, MessageData& data);
    static void OnCanvasGroupChangedMessage(Object* receiver, int messageID, MessageData& data);
    void Raise(uint16_t bits);
    void Queue();
    void Unqueue();
    void UpdateGeometryCounts();
    bool IsPixelAligned() const;
    void ChangeCanvas(Canvas* canvas);
    void UnlinkHandles();
    static bool SetMaterialIn(dynamic_array<int32_t>& materials, Velka::Material* material, int index);
    static Velka::Material* GetMaterialIn(const dynamic_array<int32_t>& materials, int index);
    bool ResizeMaterials(dynamic_array<int32_t>& materials, int count);

    ColorRGBAf m_Color{1, 1, 1, 1};
    SharedMeshData* m_MeshData = nullptr;
    MinMaxAABB m_LocalBounds;
    dynamic_array<SubMesh> m_SubMeshes;
    dynamic_array<int32_t> m_Materials;
    dynamic_array<int32_t> m_PopMaterials;
    TextureID m_Texture = 0;
    bool m_AlphaTexture = false;
    uint16_t m_Pending = 0;
    bool m_Cull = false;
    bool m_RectClipping = false;
    Rectf m_ClipRect{0, 0, 0, 0};
    bool m_PopInstruction = false;
    Canvas* m_Canvas = nullptr;
    int m_CountedVertices = 0;
    int m_CountedIndices = 0;
    bool m_PixelCheckPending = false;
    bool m_CleanedUp = false;
    CanvasRecordHandle m_MainHandle;
    CanvasRecordHandle m_PopHandle;
    // Kept by the canvas manager: the canvas whose dirty set holds this
    // renderer, and where.
    friend class CanvasManager;
    Canvas* m_QueuedIn = nullptr;
    int m_QueueIndex = -1;
};

void RegisterClass_CanvasRenderer();

template<class TransferFunction>
void CanvasRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}
