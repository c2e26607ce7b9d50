#pragma once
// Flare (class 121): the asset a lens flare draws: its elements, the flare
// texture, the texture's layout of element images, and the half-texel
// inset the drawing computes from the texture after each load.
// GetFlareElementUVRect places one element's image in the texture.
// Threading: main thread only. Errors: none; an index past the layout's
// last cell goes on with the same formulas.
#include <vector>

#include "Runtime/Math/Vector2.h"
#include "Runtime/Serialize/BaseClasses/NamedObject.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"

class Texture;

struct FlareElement
{
    int m_ImageIndex = 0;

    static constexpr const char* GetTypeString() { return "FlareElement"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_ImageIndex, "m_ImageIndex");
    }
};

class Flare : public NamedObject
{
    REGISTER_DERIVED_CLASS(Flare, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    Flare(MemLabelId label, ObjectCreationMode mode);

    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    std::vector<FlareElement>& GetElements() { return m_Elements; }
    PPtr<Texture> GetTexture() const { return m_FlareTexture; }
    void SetTexture(PPtr<Texture> texture) { m_FlareTexture = texture; }
    int GetTextureLayout() const { return m_TextureLayout; }
    void SetTextureLayout(int layout) { m_TextureLayout = layout; }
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
    Vector2f m_TexelInset{-1.0f, -1.0f};
};

void RegisterClass_Flare();

// The first and second corner (u, v) of image `index` in a texture of
// `layout`, moved inwards by the inset.
void GetFlareElementUVRect(int index, int layout, const Vector2f& inset, Vector2f& first, Vector2f& second);
