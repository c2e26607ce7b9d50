#pragma once
// GUITexture (class 131): a GUI element that draws one texture in screen
// space as a bordered quad (nine cells whose corners keep their pixel size),
// placed by its transform in viewport units plus a pixel inset; and
// DrawGUITexture, the textured-quad drawing that GUITexture, the software
// cursor and scripts share. Both draw through the device's dynamic vertex
// buffer with the shared material of "Internal-GUITexture.shader" unless a
// material is given.
// Threading: main thread only. Ownership: a GUITexture owns its property
// sheet; the shared material lives until shutdown (class cleanup only
// forgets it).
// Errors: no texture draws nothing ("DrawGUITexture: texture is null" for
// the free function); no vertex chunk draws nothing.
#include <cstddef>
#include <cstdint>

#include "Runtime/Math/Color/ColorRGBA.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"
#include "Runtime/UI/GUIElements/GUIElement.h"

class Texture;
class Shader;
namespace Corvex
{
class PropertySheet;
}
namespace Velka
{
class Material;
}

// One GUI vertex (one stream, 24 bytes).
struct GUIVertex
{
    float x, y, z;
    ColorRGBA32 color;
    float u, v;
};
static_assert(sizeof(GUIVertex) == 24, "the GUI vertex is 24 bytes");

// floor(a + 0.5).
float SnapGUICoordinate(float a);

// The geometry builders, exposed for tests and the benchmark. The bordered
// quad writes 16 vertices and 54 indices, the plain quad 4 and 6. yDown:
// the GUI space of DrawGUITexture (rows from the rect's bottom edge at y +
// height); otherwise the pixel space of GUITexture (y up).
void BuildGUIBorderedQuad(const Rectf& rect, const Rectf& source, int left, int right, int top, int bottom, int textureWidth,
                          int textureHeight, ColorRGBA32 color, bool yDown, GUIVertex* vertices, uint16_t* indices);
void BuildGUIPlainQuad(const Rectf& rect, const Rectf& source, ColorRGBA32 color, GUIVertex* vertices, uint16_t* indices);

// The UV scale of a texture stored padded to a power of two on a device
// that needs it; (1, 1) otherwise. width and height are the sizes the test
// uses (the GUITexture's cached ones, or the texture's own).
Vector2f GetGUITextureUVScale(const Texture& texture, int width, int height);

// The shared material, made on first use; null when the built-in shader
// cannot be had.
Velka::Material* GetGUITextureMaterial();
// The 8-bit colour in the device's order.
ColorRGBA32 GUIColorForDevice(ColorRGBA32 color);

void DrawGUITexture(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect, int leftBorder, int rightBorder, int topBorder,
                    int bottomBorder, ColorRGBA32 color, Velka::Material* material);
void DrawGUITexture(const Rectf& screenRect, Texture* texture, int leftBorder, int rightBorder, int topBorder, int bottomBorder,
                    ColorRGBA32 color, Velka::Material* material);
void DrawGUITexture(const Rectf& screenRect, Texture* texture, ColorRGBA32 color, Velka::Material* material);

class GUITexture : public GUIElement
{
    REGISTER_DERIVED_CLASS(GUITexture, GUIElement)
    DECLARE_OBJECT_SERIALIZE()
public:
    GUITexture(MemLabelId label, ObjectCreationMode mode);

    static void CleanupClass();

    void Reset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    void RenderGUIElement(const Rectf& cameraRect) override;
    Rectf GetScreenRect(const Rectf& cameraRect) override;

    // The GUI layer's drawing of consecutive textures, in order. Textures in
    // a row with the same one-pass shader, texture, size and mip limit write
    // their quads into one chunk and draw once (their colour is in the
    // vertices), with the device holding what each would have drawn with
    // alone. Only while a layer draws; elsewhere each element draws alone.
    static void RenderLayerRun(GUITexture* const* elements, size_t count, const Rectf& cameraRect);

    const ColorRGBAf& GetColor() const { return m_Color; }
    void SetColor(const ColorRGBAf& color);
    Texture* GetTexture() const;
    void SetTexture(Texture* texture);
    const Rectf& GetPixelInset() const { return m_PixelInset; }
    void SetPixelInset(const Rectf& inset) { m_PixelInset = inset; }
    // left, right, top, bottom
    void GetBorder(int out[4]) const;
    void SetBorder(int left, int right, int top, int bottom);

    // For tests: the sheet the element draws with, and what it was built for.
    const Corvex::PropertySheet* GetPropertySheet() const { return m_Sheet; }
    int GetCachedWidth() const { return m_CachedWidth; }
    int GetCachedHeight() const { return m_CachedHeight; }
    int GetCachedMipLimit() const { return m_CachedMipLimit; }

protected:
    ~GUITexture() override;

private:
    void BuildSheet();
    // Brings the cached size and the sheet up to the texture's; false when
    // nothing draws. shader is read again when the sheet was rebuilt.
    bool PrepareToDraw(Texture& texture, Shader*& shader);
    // Steps after the matrices: the quad in a chunk, the pass, the draw.
    void DrawQuad(Texture& texture, Shader& shader, const Rectf& rect);
    void ReleaseSheet();

    int m_LeftBorder = 0;
    int m_RightBorder = 0;
    int m_TopBorder = 0;
    int m_BottomBorder = 0;
    PPtr<Texture> m_Texture;
    ColorRGBAf m_Color{0.5f, 0.5f, 0.5f, 0.5f};
    Rectf m_PixelInset;
    Corvex::PropertySheet* m_Sheet = nullptr;
    int m_CachedWidth = 0;
    int m_CachedHeight = 0;
    int m_CachedMipLimit;
};

void RegisterClass_GUITexture();

struct GUITextureColorField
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

struct GUITextureRectField
{
    Rectf& r;
    static constexpr const char* GetTypeString() { return "Rectf"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(r.x, "x");
        transfer.Transfer(r.y, "y");
        transfer.Transfer(r.width, "width");
        transfer.Transfer(r.height, "height");
    }
};

template<class TransferFunction>
void GUITexture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Texture, "m_Texture", TransferMetaFlags(0x800));
    GUITextureColorField color{m_Color};
    transfer.Transfer(color, "m_Color", TransferMetaFlags(0x800));
    GUITextureRectField inset{m_PixelInset};
    transfer.Transfer(inset, "m_PixelInset");
    transfer.Transfer(m_LeftBorder, "m_LeftBorder");
    transfer.Transfer(m_RightBorder, "m_RightBorder");
    transfer.Transfer(m_TopBorder, "m_TopBorder");
    transfer.Transfer(m_BottomBorder, "m_BottomBorder");
}
