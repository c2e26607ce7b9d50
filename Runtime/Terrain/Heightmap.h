#pragma once
// The height part of a TerrainData: a square grid of 16-bit samples (0 ...
// 32766) with per-patch error and height-range tables. A plain member of its
// TerrainData, created and destroyed with it.
// Threading: main thread (loading fills it on the loading thread before the
// object is published).
#include "Runtime/Math/MathTransferFields.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/Transfer/SerializeTraits.h"
#include "Runtime/Terrain/TerrainStorage.h"

class TerrainData;

class Heightmap
{
public:
    explicit Heightmap(TerrainData* owner) : m_TerrainData(owner) {}
    Heightmap(const Heightmap&) = delete;
    Heightmap& operator=(const Heightmap&) = delete;

    static const char* GetTypeString() { return "Heightmap"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    TerrainData* GetTerrainData() const { return m_TerrainData; }
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    int GetLevels() const { return m_Levels; }
    float GetThickness() const { return m_Thickness; }
    const Vector3f& GetScale() const { return m_Scale; }
    const TerrainArray<SInt16>& GetRawHeights() const { return m_Heights; }
    const TerrainArray<float>& GetPrecomputedErrors() const { return m_PrecomputedError; }
    const TerrainArray<float>& GetMinMaxPatchHeights() const { return m_MinMaxPatchHeights; }

private:
    TerrainData* m_TerrainData;
    // Sample (x, z) is element z + x * m_Height.
    TerrainArray<SInt16> m_Heights;
    TerrainArray<float> m_PrecomputedError;
    TerrainArray<float> m_MinMaxPatchHeights;
    int m_Width = 0;
    int m_Height = 0;
    int m_Levels = 0;
    float m_Thickness = 1.0f;
    Vector3f m_Scale{1.0f, 1.0f, 1.0f};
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
