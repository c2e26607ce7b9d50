#pragma once
// GUIText (class 132): legacy screen-space text, a GUI element placed by its
// transform in viewport units (0..1) that the GUI layer of each camera draws
// and hit-tests. It keeps no mesh of its own: every draw and every screen
// rect asks the text-mesh cache, and draws the entry with the font's
// material, pixel-exact (origin on whole pixels) or scaled.
// Threading: main thread only. Ownership: refers to its font and material;
// the material getter makes an instance that this GUIText then refers to.
// Errors: a missing font or material falls back to the built-in "Arial.ttf"
// and its material ("Couldn't load default font!", "Couldn't load default
// font material!" when those are missing too); nothing is drawn then.
#include <cstdint>

#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Core/Utilities/UTF16String.h"
#include "Runtime/Math/Color/ColorRGBA.h"
#include "Runtime/Math/MathTransferFields.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"
#include "Runtime/UI/GUIElements/GUIElement.h"

class Font;
struct CachedTextMesh;
namespace Velka
{
class Material;
}

class GUIText : public GUIElement
{
    REGISTER_DERIVED_CLASS(GUIText, GUIElement)
    DECLARE_OBJECT_SERIALIZE()
public:
    GUIText(MemLabelId label, ObjectCreationMode mode);

    void Reset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void RenderGUIElement(const Rectf& cameraRect) override;
    Rectf GetScreenRect(const Rectf& cameraRect) override;

    // Both or neither: false (both null) when a fallback is missing too.
    bool ResolveFontAndMaterial(Font*& font, Velka::Material*& material) const;
    // m_Font, else the built-in "Arial.ttf".
    Font* GetFont() const;
    // The resolved material ("Font.mat" when none), made this GUIText's own
    // instance on first use.
    Velka::Material* GetMaterial();

    const VelkaStr& GetText() const { return m_Text; }
    void SetText(const VelkaStr& text)
    {
        m_Text = text;
        m_LayoutTextValid = false;
    }
    void SetFont(PPtr<Font> font) { m_Font = font; }
    void SetMaterial(PPtr<Velka::Material> material) { m_Material = material; }
    int GetAlignment() const { return m_Alignment; }
    void SetAlignment(int alignment) { m_Alignment = int16_t(alignment); }
    int GetAnchor() const { return m_Anchor; }
    void SetAnchor(int anchor) { m_Anchor = int16_t(anchor); }
    float GetLineSpacing() const { return m_LineSpacing; }
    void SetLineSpacing(float spacing) { m_LineSpacing = spacing; }
    float GetTabSize() const { return m_TabSize; }
    void SetTabSize(float size) { m_TabSize = size; }
    bool GetPixelCorrect() const { return m_PixelCorrect; }
    void SetPixelCorrect(bool on) { m_PixelCorrect = on; }
    bool GetRichText() const { return m_RichText; }
    void SetRichText(bool on) { m_RichText = on; }
    const Vector2f& GetPixelOffset() const { return m_PixelOffset; }
    void SetPixelOffset(const Vector2f& offset) { m_PixelOffset = offset; }
    int GetFontSize() const { return m_FontSize; }
    void SetFontSize(int size) { m_FontSize = size; }
    int GetFontStyle() const { return m_FontStyle; }
    void SetFontStyle(int style) { m_FontStyle = style; }
    ColorRGBA32 GetColor() const { return m_Color; }
    void SetColor(ColorRGBA32 color) { m_Color = color; }

    // The text origin of a pixel-correct draw into a camera rect of that
    // width and height (the view's first translation), for tests.
    Vector2f GetPixelCorrectOrigin(float width, float height) const;

protected:
    ~GUIText() override = default;

private:
    CachedTextMesh* GetCachedMesh(Font* font) const;
    Vector2f TextOffset(const CachedTextMesh& entry) const;

    VelkaStr m_Text;
    // m_Text as the layout takes it, converted once per change of the text.
    mutable UTF16String m_LayoutText;
    mutable bool m_LayoutTextValid = false;
    int16_t m_Alignment = 0;
    int16_t m_Anchor = 0;
    float m_LineSpacing = 1.0f;
    float m_TabSize = 4.0f;
    bool m_PixelCorrect = true;
    bool m_RichText = true;
    Vector2f m_PixelOffset{0.0f, 0.0f};
    int m_FontSize = 0;
    int m_FontStyle = 0;
    ColorRGBA32 m_Color{0xFFFFFFFFu};
    PPtr<Font> m_Font;
    PPtr<Velka::Material> m_Material;
};

void RegisterClass_GUIText();

template<class TransferFunction>
void GUIText::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_Text, "m_Text", TransferMetaFlags(0x800));
    transfer.Align();
    transfer.Transfer(m_Anchor, "m_Anchor", TransferMetaFlags(0x800));
    transfer.Transfer(m_Alignment, "m_Alignment", TransferMetaFlags(0x800));
    Vector2fField offset{m_PixelOffset};
    transfer.Transfer(offset, "m_PixelOffset");
    transfer.Transfer(m_LineSpacing, "m_LineSpacing");
    transfer.Transfer(m_TabSize, "m_TabSize");
    transfer.Transfer(m_Font, "m_Font");
    transfer.Transfer(m_Material, "m_Material");
    transfer.Transfer(m_FontSize, "m_FontSize");
    transfer.Transfer(m_FontStyle, "m_FontStyle");
    transfer.Transfer(m_Color, "m_Color");
    transfer.Transfer(m_PixelCorrect, "m_PixelCorrect");
    transfer.Transfer(m_RichText, "m_RichText");
}
