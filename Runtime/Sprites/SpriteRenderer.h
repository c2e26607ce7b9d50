#pragma once
// SpriteRenderer (class 212): draws one Sprite, tinted by one colour, in the
// ordinary render loop. It keeps no mesh: each draw copies the sprite's
// vertices into the device's dynamic buffer, one sprite at a time or many
// neighbours in one dynamic batch of at most 2,048 indices.
// Threading: main thread. With a threaded device a batch hands the sprite's
// own arrays to the render thread by pointer; the CPU fence recorded on the
// sprite keeps them alive until the render thread has passed it.
// Errors: without a sprite nothing is drawn and the bounds are empty; extra
// material slots warn and draw nothing.
#include <span>

#include "Runtime/Camera/Renderer.h"
#include "Runtime/Core/Utilities/HookTable.h"
#include "Runtime/GfxDevice/DrawUtil.h"
#include "Runtime/Math/Color/ColorRGBA.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"
#include "Runtime/Sprites/Sprite.h"

class SpriteRenderer;

// What a run drawn together reads of one sprite renderer.
class SpriteRendererDrawInterface : public DrawUtilRenderer
{
public:
    explicit SpriteRendererDrawInterface(SpriteRenderer& renderer) : m_Renderer(renderer) {}
    int GetRendererType() const override { return kRendererSprite; }
    DrawUtilMesh* GetMesh() override { return nullptr; }
    int GetInstanceID() const override;
    const MaterialPropertyBlock* GetPropertyBlock() const override;
    SpriteRenderer& GetRenderer() const { return m_Renderer; }

private:
    SpriteRenderer& m_Renderer;
};

class SpriteRenderer : public Renderer
{
    REGISTER_DERIVED_CLASS(SpriteRenderer, Renderer)
    DECLARE_OBJECT_SERIALIZE()
public:
    SpriteRenderer(MemLabelId label, ObjectCreationMode mode);

    static void InitializeClass();
    static void CleanupClass();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void SmartReset() override;

    void Render(int materialIndex, const ChannelAssigns& channels) override;
    bool AllowsBatching() const override { return true; }
    void RenderMultiple(const RenderMultipleMeshData& data, const ChannelAssigns& channels) override;
    DrawUtilRenderer* GetDrawUtilRenderer() override { return &m_DrawInterface; }
    void UpdateTransformInfo() override;
    void UpdateLocalAABB() override;

    // Only a different sprite dirties the bounds and refreshes the material set-up.
    void SetSprite(PPtr<Sprite> sprite);
    PPtr<Sprite> GetSpriteReference() const { return m_Sprite; }
    // The reference alone, as a load stores it (fixture writers).
    void SetSpriteReferenceForTests(PPtr<Sprite> sprite) { m_Sprite = sprite; }
    Sprite* GetSprite() const { return m_Sprite; }
    // Read at every draw: setting it marks nothing dirty.
    const ColorRGBAf& GetColor() const { return m_Color; }
    void SetColor(const ColorRGBAf& color) { m_Color = color; }

    // The texture properties in the renderer's block and the alpha-split
    // keyword on every material; nothing without a sprite.
    void UpdateMaterialProperties();
    // True with both counts non-zero (16-bit indices, 20-byte vertices).
    bool GetGeometrySize(uint32_t& indexCount, uint32_t& vertexCount) const;
    bool GetGeometry(const SpriteVertex*& vertices, const uint16_t*& indices) const;

    // "Sprites-Default.mat" from the built-in resources, once graphics are up.
    static Velka::Material* GetDefaultSpriteMaterial();
    static void LoadDefaultSpriteMaterial();

protected:
    ~SpriteRenderer() override = default;

private:
    // sprites: each entry's resolved sprite (null for none), read once a pass;
    // colors: its colour in the device's form, converted in the same pass.
    static void RenderBatch(const RenderMultipleMeshItem* first, Sprite* const* sprites, const ColorRGBA32* colors, int count,
                            uint32_t indexTotal, uint32_t vertexTotal, const ChannelAssigns& channels);

    PPtr<Sprite> m_Sprite;
    ColorRGBAf m_Color = ColorRGBAf(1, 1, 1, 1);
    SpriteRendererDrawInterface m_DrawInterface{*this};
};

void RegisterClass_SpriteRenderer();

// The sprite's texture properties into a block: "_MainTex",
// "_MainTex_TexelSize", "_AlphaTex" (only with an alpha texture) and
// "_AlphaSplitEnabled". The block's hash is the caller's to recompute.
void SetSpriteRenderDataProperties(MaterialPropertyBlock& block, const Sprite& sprite);
// The colour's bytes as the device reads vertex colours: linear when the
// active colour space is, blue-green-red-alpha where the device wants it.
ColorRGBA32 ConvertColorForDevice(const ColorRGBAf& color);
// The channel mask of a sprite draw: position, colour and uv, with normal
// and tangent when the pass reads them.
uint32_t GetSpriteChannelMask(const ChannelAssigns& channels);

// The sprite library's answers to the libraries below: the rect
// transform's sprite size.
std::span<const HookRow> SpritesHookRows();

struct SpriteRendererColorField
{
    ColorRGBAf& c;
    static constexpr const char* GetTypeString() { return "ColorRGBA"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(c.r, "r");
        transfer.Transfer(c.g, "g");
        transfer.Transfer(c.b, "b");
        transfer.Transfer(c.a, "a");
    }
};

template<class TransferFunction>
void SpriteRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Sprite, "m_Sprite");
    SpriteRendererColorField color{m_Color};
    transfer.Transfer(color, "m_Color");
    transfer.Align();
}
