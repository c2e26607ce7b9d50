#pragma once
// The height part of a terrain data asset: a square grid of 16-bit samples,
// the per-patch error and height-range tables of the level-of-detail
// renderer, height and normal queries, edits, and the physics height field.
// Threading: main thread only, except the const queries, which any thread may
// call while nothing edits the heightmap.
// Ownership: a plain member of its asset; it owns its arrays and releases its
// physics height field.
// Errors: sample coordinates are clamped, bulk rectangles clipped to the grid;
// inconsistent stored data is repaired on wake-up with an error.
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/MathTransferFields.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/Transfer/SerializeTraits.h"
#include "Runtime/Terrain/TerrainStorage.h"

#include <cstdint>
#include <vector>

namespace physx
{
class PxHeightField;
}

class TerrainData;

// A user of the physics height field, told when it must build its shape anew.
class HeightmapCollider
{
public:
    virtual ~HeightmapCollider() = default;
    virtual void RecreateHeightFieldShape(bool keepOld) = 0;
    // The height field is about to go with its heightmap: shapes over it
    // must go first.
    virtual void ReleaseHeightFieldShape() {}
};

class Heightmap;

// A drawn terrain and the ones that touch its four edges (null where none,
// or whose heightmap is gone), for sampling across shared edges.
struct HeightmapNeighbors
{
    const Heightmap* heightmap = nullptr;
    const HeightmapNeighbors* left = nullptr;
    const HeightmapNeighbors* right = nullptr;
    const HeightmapNeighbors* bottom = nullptr;
    const HeightmapNeighbors* top = nullptr;
};

class Heightmap
{
public:
    static constexpr int kPatchSize = 17;
    static constexpr int kPatchVertexCount = kPatchSize * kPatchSize;
    static constexpr int kMaxLevels = 11;
    static constexpr float kMaxHeight = 32766.0f;
    static constexpr int kMaxResolutionRequest = 34816;

    // A heightmap without an asset (owner null) notifies nobody.
    explicit Heightmap(TerrainData* owner);
    ~Heightmap();
    Heightmap(const Heightmap&) = delete;
    Heightmap& operator=(const Heightmap&) = delete;

    static const char* GetTypeString() { return "Heightmap"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    TerrainData* GetTerrainData() const { return m_TerrainData; }

    // Checks the loaded fields against each other, repairs them, then builds
    // the physics height field when a physics module is installed.
    void AwakeFromLoad();

    // The resolution rule: 2^L × 16 + 1 with L ≥ 1 from a request.
    static int GetAdjustedSize(int size);
    // What SetResolution makes of a request: the rule after clamping it to
    // 0 … 34816.
    static int GetResolutionFor(int request)
    {
        return GetAdjustedSize(request < 0 ? 0 : (request > kMaxResolutionRequest ? kMaxResolutionRequest : request));
    }
    static int GetPatchCount(int levels) { return static_cast<int>(((int64_t(1) << (2 * (levels + 1))) - 1) / 3); }
    int GetPatchIndex(int x, int z, int level) const;

    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    int GetLevels() const { return m_Levels; }
    float GetThickness() const { return m_Thickness; }
    const Vector3f& GetScale() const { return m_Scale; }
    const TerrainArray<SInt16>& GetRawHeights() const { return m_Heights; }
    const TerrainArray<float>& GetPrecomputedErrors() const { return m_PrecomputedError; }
    const TerrainArray<float>& GetMinMaxPatchHeights() const { return m_MinMaxPatchHeights; }
    Vector3f GetSize() const;

    float GetHeight(int x, int z) const;
    float GetInterpolatedHeight(float u, float v) const;
    Vector3f GetInterpolatedNormal(float u, float v) const;
    float GetSteepness(float u, float v) const;
    Vector3f CalculateNormalSobel(int x, int z) const;
    // output[z × width + x]; elements outside the grid are left as they are.
    void GetHeights(int xBase, int zBase, int width, int height, float* output) const;
    float GetMaximumHeightError(int x, int z, int level) const;
    AABB GetPatchBounds(int x, int z, int level) const;
    AABB GetBounds() const;
    void GetPatchHeights(int x, int z, int level, float* output) const;

    float GetHeightRespectingNeighbors(int x, int z, const HeightmapNeighbors& self) const;
    Vector3f CalculateNormalSobelRespectingNeighbors(int x, int z, const HeightmapNeighbors& self) const;
    // Streams advance by their own strides (bytes); any may be null.
    void FillPatchVertices(Vector3f* positions, int positionStride, Vector3f* normals, int normalStride, float* uvs, int uvStride, int x,
                           int z, int level, const HeightmapNeighbors& self) const;

    void SetResolution(int resolution);
    void SetSize(const Vector3f& size);
    void SetThickness(float thickness);
    // Input laid out as GetHeights' output; the part outside the grid is
    // dropped.
    void SetHeights(int xBase, int zBase, int width, int height, const float* input, bool delayLodComputation);
    void RecomputeInvalidPatches(std::vector<int>& recomputed);

    physx::PxHeightField* GetPhysicsHeightField();
    void CreatePhysicsHeightField();
    physx::PxHeightField* GetExistingPhysicsHeightField() const { return m_HeightField; }

    // Registration order is the order colliders are told.
    void AddCollider(HeightmapCollider& collider);
    void RemoveCollider(HeightmapCollider& collider);

private:
    int16_t Sample(int x, int z) const;
    float GetHeightNoScale(int x, int z) const { return static_cast<float>(Sample(x, z)); }
    bool HasUsableSize() const;
    void ComputePatchHeightRange(int x, int z, int level, const float* patchHeights);
    float ComputeMaximumHeightError(int x, int z, int level, const float* patchHeights) const;
    void RecomputePatch(int x, int z, int level);
    void RecomputeAllPatches();
    void RecomputeRectangle(int xStart, int zStart, int width, int height, bool delay);
    void BuildHeightField();
    void RecreateExistingHeightField();
    void TellColliders();
    void Notify(int flags);
    bool RepairLoadedData();

    TerrainData* m_TerrainData;
    // Sample (x, z) is element z + x * m_Height.
    TerrainArray<SInt16> m_Heights;
    TerrainArray<float> m_PrecomputedError;
    TerrainArray<float> m_MinMaxPatchHeights;
    std::vector<HeightmapCollider*> m_Colliders;
    int m_Width = 0;
    int m_Height = 0;
    int m_Levels = 0;
    float m_Thickness = 1.0f;
    Vector3f m_Scale{1.0f, 1.0f, 1.0f};
    physx::PxHeightField* m_HeightField = nullptr;
};

template<class TransferFunction>
void Heightmap::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(1);
    transfer.Transfer(m_Heights, "m_Heights");
    transfer.Align();
    transfer.Transfer(m_PrecomputedError, "m_PrecomputedError");
    transfer.Transfer(m_MinMaxPatchHeights, "m_MinMaxPatchHeights");
    transfer.Transfer(m_Width, "m_Width");
    transfer.Transfer(m_Height, "m_Height");
    // Stored before m_Levels although it follows it in memory.
    transfer.Transfer(m_Thickness, "m_Thickness");
    transfer.Transfer(m_Levels, "m_Levels");
    Vector3fField scale{m_Scale};
    transfer.Transfer(scale, "m_Scale");
}
