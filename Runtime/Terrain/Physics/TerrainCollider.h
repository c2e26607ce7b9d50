#pragma once
// TerrainCollider (class 154): the heightmap of its TerrainData as one
// height-field shape on a static actor at the terrain's position (the
// terrain's rotation and scale play no part), and the box, sphere and
// capsule colliders of the tree prototypes' prefabs as static shapes at
// every tree instance, grouped on one actor per cell of a grid over the
// terrain (about 64 trees a cell). Tree shapes carry the terrain's user
// data and filter words, so hits on trees name the terrain collider; they
// reflect the trees when the shape was made.
// Threading: main thread only. Ownership: the collider owns its tree
// actors; the heightmap's collider list holds a plain pointer to it while a
// shape exists.
#include <vector>

#include "Runtime/Physics/Collider.h"
#include "Runtime/Terrain/Heightmap.h"
#include "Runtime/Terrain/TerrainData.h"

class AllowNameConversions;

class TerrainCollider : public Collider, public HeightmapCollider
{
    REGISTER_DERIVED_CLASS(TerrainCollider, Collider)
    DECLARE_OBJECT_SERIALIZE()
public:
    TerrainCollider(MemLabelId label, ObjectCreationMode mode);

    static void InitializeClass();
    static void CleanupClass() {}
    // The old name of the tree flag, for the tolerant reader.
    static void RegisterNameConversions(AllowNameConversions& table);

    void MainThreadCleanup() override;
    // Starts from nothing; builds the height field shape (and the tree
    // shapes when enabled) when the data, the game object and the flag
    // allow.
    void Create() override;
    void Cleanup() override;
    // Refused with a warning: terrain colliders are never triggers.
    void SetIsTrigger(bool trigger) override;
    bool SupportsIsTrigger() const override { return true; }
    // Identity rotation at the world position.
    void GetTransformMatrix(const Transform& transform, Matrix4x4f& out) const override;

    TerrainData* GetTerrainData() const { return m_TerrainData; }
    PPtr<TerrainData> GetTerrainDataReference() const { return m_TerrainData; }
    // The same reference again changes nothing; another builds the shapes anew.
    void SetTerrainData(PPtr<TerrainData> data);
    bool GetEnableTreeColliders() const { return m_EnableTreeColliders; }
    void SetEnableTreeColliders(bool enable) { m_EnableTreeColliders = enable; }

    // One entry per grid cell, null where no tree fell.
    const std::vector<physx::PxRigidStatic*>& GetTreeActors() const { return m_TreeActors; }
    const Vector3f& GetReciprocalTerrainSize() const { return m_ReciprocalSize; }
    bool IsLinked() const { return m_LinkedHeightmap != nullptr; }

    // Cells a side for n trees: the ceiling of the square root of n / 64.
    static int TreeGridSide(size_t treeCount);
    // The cell of a normalised position, limited as a whole index.
    static int TreeCell(float x, float z, int side);

    void RecreateHeightFieldShape(bool keepOld) override;
    void ReleaseHeightFieldShape() override;

protected:
    ~TerrainCollider() override = default;
    void TransformChanged(int mask) override;

private:
    struct TreeColliderRecord
    {
        int classID = 0;
        const Collider* collider = nullptr;
        Matrix4x4f matrix;
        int layer = 0;
    };
    static void OnTerrainChanged(Object* receiver, int messageID, MessageData& data);
    static void CollectTreeColliders(const Velka::GameObject& prefab, std::vector<TreeColliderRecord>& out);
    void CreateTreeColliders(TerrainData& data);
    bool CreateTreeShapes(physx::PxRigidStatic& actor, const std::vector<TreeColliderRecord>& records, const TreeInstance& instance,
                          const Vector3f& localPosition, physx::PxMaterial& material) const;
    void ReleaseTreeActors();
    void Unlink();

    PPtr<TerrainData> m_TerrainData;
    bool m_EnableTreeColliders = true;
    Heightmap* m_LinkedHeightmap = nullptr;
    std::vector<physx::PxRigidStatic*> m_TreeActors;
    Vector3f m_ReciprocalSize{1.0f, 1.0f, 1.0f};
};

void RegisterClass_TerrainCollider();

template<class TransferFunction>
void TerrainCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Align();
    transfer.Transfer(m_TerrainData, "m_TerrainData");
    transfer.Transfer(m_EnableTreeColliders, "m_EnableTreeColliders");
}
