#pragma once
// Textures of the Direct3D 11 device: one small record per engine texture
// (found through the shared TextureIdMap, kept in chunks of 255), 2D, cube
// and 3D textures with their views, levels uploaded through staging
// textures cached by shape, samplers cached by the record's 8-byte key, and
// the binding of a texture's view and sampler to a stage.
//
// Threading: the thread that owns the device. Ownership: a record owns its
// resource and views unless a plug-in registered them; the manager owns the
// staging textures and samplers until the device goes. Errors: creation
// failures print the device's message and leave null objects, which later
// uploads and binds leave alone.
#include <cstddef>
#include <cstdint>
#include <map>

#include "External/D3D11/D3D11.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Textures/TextureFormat.h"

// Filter 0 point, 1 bilinear, 2 trilinear; wrap 0 repeat, 1 clamp; flags
// bit 0 has mip maps, bit 1 shadow-map comparison.
struct D3D11SamplerKey
{
    float bias;
    uint8_t filter;
    uint8_t wrap;
    uint8_t anisotropy;
    uint8_t flags;
};
static_assert(sizeof(D3D11SamplerKey) == 8);

constexpr uint8_t kD3D11SamplerHasMips = 1;
constexpr uint8_t kD3D11SamplerComparison = 2;

struct D3D11TextureRecord
{
    ID3D11Resource* resource = nullptr;
    ID3D11ShaderResourceView* srv = nullptr;
    ID3D11UnorderedAccessView* uav = nullptr;
    D3D11SamplerKey sampler = {};
    bool owned = true; // false: a plug-in's objects, not released here
};

D3D11TextureRecord* FindD3D11TextureRecord(TextureID texture);
// A record under the id (an earlier one of the id is freed first).
D3D11TextureRecord* RegisterD3D11TextureRecord(TextureID texture, ID3D11Resource* resource, ID3D11ShaderResourceView* srv,
                                               ID3D11UnorderedAccessView* uav, bool comparison, bool owned = true);
// Releases what the record owns (view of random writes, view, resource) and
// forgets the id; nothing for an unknown id.
void DeleteD3D11TextureRecord(TextureID texture);
void DeleteAllD3D11TextureRecords();
size_t GetD3D11TextureRecordCount();

// The view or sampler at a stage's slot (vertex to domain; others ignored).
void SetD3D11StageView(ID3D11DeviceContext* context, int stage, UINT slot, ID3D11ShaderResourceView* view);
void SetD3D11StageSampler(ID3D11DeviceContext* context, int stage, UINT slot, ID3D11SamplerState* sampler);

// A compute buffer with its views (null where it has none).
struct D3D11ComputeBuffer
{
    ID3D11Buffer* buffer = nullptr;
    ID3D11ShaderResourceView* srv = nullptr;
    ID3D11UnorderedAccessView* uav = nullptr;
};

class D3D11TextureManager
{
public:
    D3D11TextureManager() = default;
    D3D11TextureManager(const D3D11TextureManager&) = delete;
    D3D11TextureManager& operator=(const D3D11TextureManager&) = delete;
    ~D3D11TextureManager() { ReleaseAll(); }

    // The staging texture of the shape, made on first use; null after the
    // message when it cannot be made.
    ID3D11Texture2D* GetStagingTexture(int width, int height, int mipCount, DXGI_FORMAT format);
    size_t GetStagingTextureCount() const { return m_Staging.size(); }

    // The sampler of the key (a refused creation is remembered as null).
    ID3D11SamplerState* GetSampler(const D3D11SamplerKey& key);
    // 0 point clamp, 1 bilinear clamp, 2 point repeat, 3 bilinear repeat.
    ID3D11SamplerState* GetBuiltinSampler(int type);
    size_t GetSamplerCount() const { return m_Samplers.size(); }

    // The view and sampler of the texture at a stage's slots; false when the
    // texture has no record or is the colour target being rendered to
    // (activeColor) without a random-write view.
    bool BindTexture(ShaderType stage, int textureSlot, int samplerSlot, TextureID texture, ID3D11Resource* activeColor);
    void ForgetSamplerBindings();
    ID3D11SamplerState* GetBoundSampler(ShaderType stage, int slot) const { return m_BoundSamplers[stage][slot]; }

    // Compute buffers by id; the manager owns their objects.
    D3D11ComputeBuffer* FindComputeBuffer(ComputeBufferID id);
    // Replaces (and releases) an earlier record of the id.
    void SetComputeBuffer(ComputeBufferID id, const D3D11ComputeBuffer& record);
    void DestroyComputeBuffer(ComputeBufferID id);
    size_t GetComputeBufferCount() const { return m_ComputeBuffers.size(); }

    void ReleaseAll();

private:
    std::map<ComputeBufferID, D3D11ComputeBuffer> m_ComputeBuffers;
    struct KeyLess
    {
        bool operator()(const D3D11SamplerKey& a, const D3D11SamplerKey& b) const;
    };
    std::map<uint64_t, ID3D11Texture2D*> m_Staging;
    std::map<D3D11SamplerKey, ID3D11SamplerState*, KeyLess> m_Samplers;
    ID3D11SamplerState* m_BoundSamplers[kShaderTypeCount][32] = {};
};

// One level's upload through a staging texture into the destination's
// subresource.
struct D3D11LevelUpload
{
    const uint8_t* data = nullptr;
    TextureFormat format = kTexFormatNone;
    int width = 0;
    int height = 0;
    int mipLevel = 0;
    bool decompress = false;
    ID3D11Resource* destination = nullptr;
    DXGI_FORMAT stagingFormat = DXGI_FORMAT_UNKNOWN;
    int usageMode = 0;
    int colorSpace = 0;
    bool gdiCompatible = false;
    UINT subresource = 0;
};
bool UploadD3D11LevelViaStaging(D3D11TextureManager& manager, const D3D11LevelUpload& upload);

// The staging shape of a level: block-compressed levels below 4 texels
// double with one mip more per step, the level written being the last.
struct D3D11StagingShape
{
    int width, height, mipCount, level;
};
D3D11StagingShape GetD3D11StagingShape(int width, int height, bool blockCompressed, bool decompress);
