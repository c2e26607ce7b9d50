#pragma once
// One-frame renderers: made by a drawing call, listed with a camera or with
// the scene, culled and drawn like any renderer that frame, and deleted when
// their list is cleared. Not engine objects: no instance ID, no game object.
// Each kind lives in its own fixed-size block pool.
// A renderer that uses an asset links a node into the asset's list of
// intermediate users. The asset either sends IntermediateUsers::Notify or
// just unlinks every node when it goes; an unlinked node counts as a gone
// asset, so a renderer never reaches a deleted mesh.
// Threading: created, listed and deleted on the main thread; the pools lock,
// so blocks may be taken and returned on any thread. Culling jobs read the
// list arrays while the main thread waits for them.
// Ownership: a list owns its renderers; canvas sub-batch blocks belong to
// their creator.
#include <cstddef>
#include <cstdint>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/RendererCullData.h"
#include "Runtime/Camera/SceneNode.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/DrawUtil.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Color/ColorRGBA.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Scene/ListNode.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"

class Camera;
class IntermediateRenderer;
class Mesh;
class Object;

// The link in an asset's intermediate-user list, knowing its renderer.
class IntermediateUserNode : public ListNode<Object>
{
public:
    explicit IntermediateUserNode(IntermediateRenderer* owner) : ListNode<Object>(nullptr), m_Owner(owner) {}
    IntermediateRenderer* GetOwner() const { return m_Owner; }

private:
    IntermediateRenderer* m_Owner;
};

namespace IntermediateUsers
{
enum Event
{
    kAssetDeleted = 0,
    kAssetBoundsChanged = 1,
};
// Tells every user of the list; after kAssetDeleted the list is empty.
void Notify(ListHead& users, int event);
} // namespace IntermediateUsers

class IntermediateRenderer : public BaseRenderer
{
public:
    IntermediateRenderer();
    ~IntermediateRenderer() override;
    IntermediateRenderer(const IntermediateRenderer&) = delete;
    IntermediateRenderer& operator=(const IntermediateRenderer&) = delete;

    // A layer outside 0-31 becomes 0.
    void Initialize(const Matrix4x4f& matrix, const AABB& localAABB, PPtr<Velka::Material> material, int layer,
                    ShadowCastingMode castShadows, bool receiveShadows);

    int GetLayer() const final { return m_Layer; }
    int GetMaterialCount() const override { return 1; }
    PPtr<Velka::Material> GetMaterial(int) const override { return m_Material; }
    void UpdateTransformInfo() override {}

    virtual Mesh* GetMesh() const { return nullptr; }
    virtual void OnAssetDeleted() = 0;
    virtual void OnAssetBoundsChanged() {}
    virtual void UpdateAABB() {}

    // Never stale: Initialize filled it.
    const AABB& GetCachedWorldAABB() const { return m_TransformInfo.worldAABB; }
    MaterialPropertyBlock& GetPropertyBlock() { return m_Properties; }
    bool IsAssetLinked() const { return m_AssetNode.IsInList(); }

protected:
    IntermediateUserNode m_AssetNode;
    PPtr<Velka::Material> m_Material;
    MaterialPropertyBlock m_Properties;
    int m_Layer = 0;
};

class MeshIntermediateRenderer : public IntermediateRenderer
{
public:
    // Null when the pool has no block left.
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block);

    // Sub-mesh indices outside the mesh's range become 0.
    void Initialize(const Matrix4x4f& matrix, Mesh* mesh, const AABB& localAABB, PPtr<Velka::Material> material, int layer,
                    ShadowCastingMode castShadows, bool receiveShadows, int subMeshIndex);

    // Draws its own sub-mesh; the argument is not read.
    void Render(int subsetIndex, const ChannelAssigns& channels) override;
    void RenderSubMesh(int subMeshIndex, const ChannelAssigns& channels);
    bool AllowsBatching() const override { return GetMesh() != nullptr; }
    int GetSubsetIndex(int) const override { return m_SubMeshIndex; }
    void RenderMultiple(const RenderMultipleMeshData& data, const ChannelAssigns& channels) override;
    // Null once the mesh is gone.
    Mesh* GetMesh() const override { return m_AssetNode.IsInList() ? m_Mesh : nullptr; }
    void OnAssetDeleted() override { m_Mesh = nullptr; }
    // What a multi-mesh draw reads of this renderer.
    DrawUtilRenderer& GetDrawInterface() { return m_DrawInterface; }

    static void StaticInitialize(void*);
    static void StaticDestroy(void*);
    static constexpr int s_PoolSize = 65536;
    static size_t GetLiveCount();

private:
    class DrawInterface : public DrawUtilRenderer
    {
    public:
        explicit DrawInterface(MeshIntermediateRenderer& owner) : m_Owner(owner) {}
        int GetRendererType() const override { return kRendererIntermediate; }
        DrawUtilMesh* GetMesh() override;
        const MaterialPropertyBlock* GetPropertyBlock() const override { return m_Owner.GetCustomProperties(); }

    private:
        MeshIntermediateRenderer& m_Owner;
    };

    Mesh* m_Mesh = nullptr;
    int m_SubMeshIndex = 0;
    DrawInterface m_DrawInterface{*this};
};

class CanvasBatchIntermediateRenderer : public IntermediateRenderer
{
public:
    struct SubBatch
    {
        DrawBuffersRange range;
        const MaterialPropertyBlock* properties; // the creator's; may be null
    };

    // Null when the pool has no block left.
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block);

    void Initialize(VertexBuffer* vertexBuffer, VertexDeclaration* declaration, uint32_t stride, IndexBuffer* indexBuffer,
                    const Matrix4x4f& matrix, uint16_t distanceSortPriority, const AABB& localAABB, PPtr<Velka::Material> material,
                    int layer, ShadowCastingMode castShadows, bool receiveShadows);
    void AddSubBatch(const DrawBuffersRange& range, const MaterialPropertyBlock* properties);

    // Every sub-batch in order, each with its block applied first.
    void Render(int subsetIndex, const ChannelAssigns& channels) override;
    uint16_t GetDistanceSortPriority() const override { return m_DistanceSortPriority; }
    void SetDistanceSortPriority(uint16_t priority) { m_DistanceSortPriority = priority; }
    void OnAssetDeleted() override { m_SubBatches.clear(); }
    const dynamic_array<SubBatch>& GetSubBatches() const { return m_SubBatches; }

    static void StaticInitialize(void*);
    static void StaticDestroy(void*);
    static constexpr int s_PoolSize = 65536;
    static size_t GetLiveCount();

private:
    uint16_t m_DistanceSortPriority = 0;
    VertexBuffer* m_VertexBuffer = nullptr;
    IndexBuffer* m_IndexBuffer = nullptr;
    uint32_t m_Stride = 0;
    VertexDeclaration* m_Declaration = nullptr;
    dynamic_array<SubBatch> m_SubBatches{kMemRenderer};
};

// What the sprite kind asks of a sprite; the sprite library implements it.
// A sprite sends IntermediateUsers::Notify (kAssetDeleted) to its users list
// from its clean-up.
class IntermediateSprite
{
public:
    virtual ~IntermediateSprite() {}
    virtual const DrawUtilSprite& GetDrawSprite() const = 0;
    virtual ListHead& GetIntermediateUsers() = 0;
    // The sprite renderer's property set-up from the sprite's render data.
    virtual void FillTextureProperties(MaterialPropertyBlock& block) const = 0;
};

class SpriteIntermediateRenderer : public IntermediateRenderer
{
public:
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block);

    // No material: the sprite renderer's default, "Sprites-Default.mat".
    // Sprites never cast or receive shadows.
    void Initialize(const Matrix4x4f& matrix, IntermediateSprite* sprite, const AABB& localAABB, PPtr<Velka::Material> material, int layer,
                    ColorRGBA32 color);

    void Render(int subsetIndex, const ChannelAssigns& channels) override;
    // Null once the sprite is gone.
    IntermediateSprite* GetSprite() const { return m_AssetNode.IsInList() ? m_Sprite : nullptr; }
    const ColorRGBAf& GetColor() const { return m_Color; }
    void OnAssetDeleted() override { m_Sprite = nullptr; }

    static void StaticInitialize(void*);
    static void StaticDestroy(void*);
    static constexpr int s_PoolSize = 65536;
    static size_t GetLiveCount();

private:
    IntermediateSprite* m_Sprite = nullptr;
    ColorRGBAf m_Color;
};

// The one-frame renderers of a camera or of the scene: scene nodes and world
// bounds in two parallel arrays, as culling reads them.
class IntermediateRenderers
{
public:
    IntermediateRenderers() = default;
    ~IntermediateRenderers() { Clear(0); }
    IntermediateRenderers(const IntermediateRenderers&) = delete;
    IntermediateRenderers& operator=(const IntermediateRenderers&) = delete;

    void Add(IntermediateRenderer* renderer);
    // Deletes the renderers from start on and shrinks both arrays to start.
    void Clear(size_t start);
    size_t size() const { return m_SceneNodes.size(); }
    const SceneNode* GetSceneNodes() const { return m_SceneNodes.data(); }
    const AABB* GetBoundingBoxes() const { return m_BoundingBoxes.data(); }
    IntermediateRenderer* GetRenderer(size_t index) const { return static_cast<IntermediateRenderer*>(m_SceneNodes[index].renderer); }
    RendererCullData GetCullData() const { return RendererCullData(GetBoundingBoxes(), GetSceneNodes(), int(size())); }

private:
    dynamic_array<SceneNode> m_SceneNodes;
    dynamic_array<AABB> m_BoundingBoxes;
};

// The scene's list (drawn in every camera) and each camera's own.
IntermediateRenderers& GetSceneIntermediateRenderers();
IntermediateRenderers& GetCameraIntermediateRenderers(const Camera& camera);
void ClearSceneIntermediateRenderers();
void ClearCameraIntermediateRenderers(const Camera& camera);
// Every camera's list, including cameras gone since they were given
// renderers, whose lists are dropped.
void ClearAllCameraIntermediateRenderers();

// With a camera, into its list; else into the scene's. Null when the kind's
// pool has no block left. The form without
// bounds takes the mesh's own (zero bounds without a mesh).
MeshIntermediateRenderer* AddMeshIntermediateRenderer(const Matrix4x4f& matrix, Mesh* mesh, const AABB& localAABB,
                                                      PPtr<Velka::Material> material, int layer, ShadowCastingMode castShadows,
                                                      bool receiveShadows, int subMeshIndex, Camera* camera);
MeshIntermediateRenderer* AddMeshIntermediateRenderer(const Matrix4x4f& matrix, Mesh* mesh, PPtr<Velka::Material> material, int layer,
                                                      ShadowCastingMode castShadows, bool receiveShadows, int subMeshIndex, Camera* camera);
CanvasBatchIntermediateRenderer* AddCanvasIntermediateRenderer(VertexBuffer* vertexBuffer, VertexDeclaration* declaration, uint32_t stride,
                                                               IndexBuffer* indexBuffer, const Matrix4x4f& matrix,
                                                               uint16_t distanceSortPriority, const AABB& localAABB,
                                                               PPtr<Velka::Material> material, int layer, ShadowCastingMode castShadows,
                                                               bool receiveShadows, Camera* camera);
void AddIntermediateRenderer(IntermediateRenderer* renderer, Camera* camera);
