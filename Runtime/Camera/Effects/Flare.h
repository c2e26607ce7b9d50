#pragma once
// Flare (class 121): the asset a lens flare draws: its elements, the flare
// texture, the texture's layout of element images, and the half-texel
// inset the drawing computes from the texture after each load.
// GetFlareElementUVRect places one element's image in the texture;
// Flare::Render draws all elements as one chunk of quads.
// Threading: main thread only. Errors: none; an index past the layout's
// last cell goes on with the same formulas; a layout or texture that gives
// no cells, and a brightness that is not finite, draw nothing.
#include <cstdint>
#include <vector>

#include "Runtime/Math/Color/ColorRGBA.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/BaseClasses/NamedObject.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"

class Texture;
struct ChannelAssigns;

struct FlareElement
{
    uint32_t m_ImageIndex = 0;
    float m_Position = 0.0f;
    float m_Size = 0.5f;
    ColorRGBAf m_Color{1, 1, 1, 0};
    bool m_UseLightColor = true;
    bool m_Rotate = false;
    bool m_Zoom = true;
    bool m_Fade = true;

    static constexpr const char* GetTypeString() { return "FlareElement"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

class Flare : public NamedObject
{
    REGISTER_DERIVED_CLASS(Flare, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    Flare(MemLabelId label, ObjectCreationMode mode);

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;

    // Draws every element around the view-space point as one chunk of quads.
    // The caller has set up the flare pass (texture bound) and the matrices.
    void Render(const Vector3f& point, float brightness, const ColorRGBAf& ownerColor, const ChannelAssigns& channels);

    std::vector<FlareElement>& GetElements() { return m_Elements; }
    PPtr<Texture> GetTexture() const { return m_FlareTexture; }
    void SetTexture(PPtr<Texture> texture) { m_FlareTexture = texture; }
    int GetTextureLayout() const { return m_TextureLayout; }
    void SetTextureLayout(int layout) { m_TextureLayout = layout; }
    bool GetUseFog() const { return m_UseFog; }
    void SetUseFog(bool useFog) { m_UseFog = useFog; }
    // (-1, -1) until computed; (0, 0) without a texture.
    const Vector2f& GetTexelInset() const { return m_TexelInset; }
    // Half the texture's texel size, or (0, 0) when the texture does not resolve.
    void ComputeTexelInset();

protected:
    ~Flare() override = default;

private:
    PPtr<Texture> m_FlareTexture;
    int m_TextureLayout = 0;
    std::vector<FlareElement> m_Elements;
    bool m_UseFog = true;
    Vector2f m_TexelInset{-1.0f, -1.0f};
};

void RegisterClass_Flare();

// The first and second corner (u, v) of image `index` in a texture of
// `layout`, moved inwards by the inset.
void GetFlareElementUVRect(int index, int layout, const Vector2f& inset, Vector2f& first, Vector2f& second);
// False for layouts that give no cells (negative, or too many to count).
bool IsDrawableFlareLayout(int layout);
