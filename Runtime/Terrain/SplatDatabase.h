#pragma once
// The splat store of a TerrainData: the texture layers (splat prototypes),
// the alpha-map textures holding one weight per layer and texel (four
// layers per texture, channels R, G, B, A) and the base map and metallic
// map generated from them on the processor.
// Threading: main thread, except the loading-thread preparation, which runs
// before the owner is published. Errors: logged with the TerrainData as the
// object concerned; the previous textures stay in place.
#include <cstdint>
#include <vector>

#include "Runtime/Math/MathTransferFields.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"
#include "Runtime/Serialize/Transfer/SerializeTraits.h"
#include "Runtime/Terrain/TerrainStorage.h"
#include "Runtime/Textures/Texture2D.h"

class TerrainData;

struct SplatPrototype
{
    PPtr<Texture2D> texture;
    PPtr<Texture2D> normalMap;
    Vector2f tileSize{15.0f, 15.0f};
    Vector2f tileOffset{0.0f, 0.0f};
    // Specular colour r, g, b and the metallic value.
    Vector4f specularMetallic{0.0f, 0.0f, 0.0f, 0.0f};
    float smoothness = 0.0f;

    static const char* GetTypeString() { return "SplatPrototype"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(texture, "texture");
        transfer.Transfer(normalMap, "normalMap");
        Vector2fField size{tileSize};
        transfer.Transfer(size, "tileSize");
        Vector2fField offset{tileOffset};
        transfer.Transfer(offset, "tileOffset");
        Vector4fField specular{specularMetallic};
        transfer.Transfer(specular, "specularMetallic");
        transfer.Transfer(smoothness, "smoothness");
    }

private:
    struct Vector4fField
    {
        Vector4f& v;
        static const char* GetTypeString() { return "Vector4f"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(v.x, "x");
            transfer.Transfer(v.y, "y");
            transfer.Transfer(v.z, "z");
            transfer.Transfer(v.w, "w");
        }
    };
};

class SplatDatabase
{
public:
    explicit SplatDatabase(TerrainData* owner) : m_TerrainData(owner) {}
    ~SplatDatabase();
    SplatDatabase(const SplatDatabase&) = delete;
    SplatDatabase& operator=(const SplatDatabase&) = delete;

    static const char* GetTypeString() { return "SplatDatabase"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    TerrainData* GetTerrainData() const { return m_TerrainData; }
    const TerrainArray<SplatPrototype>& GetSplatPrototypes() const { return m_Splats; }
    const TerrainArray<PPtr<Texture2D>>& GetAlphaTextures() const { return m_AlphaTextures; }
    int GetAlphamapResolution() const { return m_AlphamapResolution; }
    int GetBaseMapResolution() const { return m_BaseMapResolution; }
    int GetDepth() const { return int(m_Splats.size()); }
    int GetStoredColorSpace() const { return m_ColorSpace; }
    bool GetMaterialRequiresMetallic() const { return m_MaterialRequiresMetallic; }
    bool GetMaterialRequiresSmoothness() const { return m_MaterialRequiresSmoothness; }
    bool IsBasemapDirty() const { return m_BasemapDirty; }
    // The next UpdateBasemapIfDirty regenerates the base map when set.
    void SetBasemapDirty(bool dirty) { m_BasemapDirty = dirty; }
    Texture2D* GetAlphaTexture(int index) const;

    // The layers; the alpha textures follow, ceil(count / 4) of them: new
    // ones start at the first layer, surplus ones are destroyed.
    void SetSplatPrototypes(const SplatPrototype* prototypes, int count);
    // Clamped to [16, 2048]; every alpha texture is resized and all weights
    // go back to the first layer.
    void SetAlphamapResolution(int resolution);
    // Clamped to [16, 2048].
    void SetBaseMapResolution(int resolution);
    void SetMaterialRequiresMetallic(bool value);
    void SetMaterialRequiresSmoothness(bool value);

    // The weights of the block at (x, y), w by h texels, in the order
    // [row][column][layer]. A block reaching past the alpha-map resolution
    // or an array of fewer than w * h * layers values is refused with an
    // error: nothing is read or written and the answer is false.
    bool GetAlphamaps(int x, int y, int width, int height, float* weights, size_t count) const;
    bool SetAlphamaps(int x, int y, int width, int height, const float* weights, size_t count);

    // The blended colour of every layer (base map) and the layers' metallic
    // or specular colours (metallic map), made on the processor; the
    // loading-thread form does nothing unless every texture resolves.
    enum BasemapMode
    {
        kBasemapNormal,
        kBasemapLoadingThread,
    };
    void GenerateBasemap(BasemapMode mode);
    void UpdateBasemapIfDirty();
    // Regenerated first when the active colour space changed; none until it
    // has an instance ID.
    Texture2D* GetBasemap();
    Texture2D* GetMetallicMap() const;

    // The owner's wake-up: alpha textures that are missing are made again,
    // and the base map is finished or made.
    void AwakeFromLoad();
    // The owner's loading-thread preparation: the base map when every
    // texture resolves.
    void AwakeFromLoadThreaded();
    // The owner's main-thread cleanup: the run-time textures go.
    void Cleanup();

private:
    Texture2D* CreateAlphaTexture(const ColorRGBAf& fill);
    void FillAlphaTexture(Texture2D& texture, const ColorRGBAf& fill);
    bool CheckAlphamapBlock(int x, int y, int width, int height, size_t count) const;
    int OwnerID() const;
    Texture2D* AlphaTextureOf(int index, bool threaded) const;
    // R x R x layers bytes, entry (texel t, layer l) at t * layers + l.
    bool ReadWeightBytes(std::vector<uint8_t>& weights, int& resolution, bool threaded);
    bool PrepareMap(int& mapID, int side);
    static Texture2D* MapOf(int id);
    void FinishMaps();

    TerrainArray<SplatPrototype> m_Splats;
    TerrainArray<PPtr<Texture2D>> m_AlphaTextures;
    // Held by instance ID: the object model may delete them first at shutdown.
    int m_BaseMapID = 0;
    int m_MetallicMapID = 0;
    TerrainData* m_TerrainData;
    int m_AlphamapResolution = 512;
    int m_BaseMapResolution = 512;
    int m_ColorSpace = -1;
    bool m_MaterialRequiresMetallic = true;
    bool m_MaterialRequiresSmoothness = true;
    bool m_BasemapDirty = true;
    bool m_BasemapAwaitsWakeUp = false;
};

template<class TransferFunction>
void SplatDatabase::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(1);
    transfer.Transfer(m_Splats, "m_Splats");
    transfer.Transfer(m_AlphaTextures, "m_AlphaTextures");
    transfer.Transfer(m_AlphamapResolution, "m_AlphamapResolution");
    transfer.Transfer(m_BaseMapResolution, "m_BaseMapResolution");
    transfer.Transfer(m_ColorSpace, "m_ColorSpace");
    transfer.Transfer(m_MaterialRequiresMetallic, "m_MaterialRequiresMetallic");
    transfer.Transfer(m_MaterialRequiresSmoothness, "m_MaterialRequiresSmoothness");
    transfer.Align();
}
