/*
 * Draws a text element and answers its screen rect, both from the same cached mesh entry. A draw
 * settles the font and material, fetches the entry for the current settings, turns the alignment
 * into an offset and builds a view matrix for one of two modes: whole pixels, or a 0..1
 * orthographic space scaled by the transform. The rect repeats that matrix arithmetic by hand, so
 * a change to the placement in one has to be made in the other. Between draws the element keeps
 * its converted text, guarded by a flag that a text change clears.
 */
#include "Runtime/Text/GUIText.h"

#include <optional>

#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Camera/RenderingHelpers.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/DrawUtil.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Math/Geometry/Intersection.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Scene/Managers/BuiltinResourceManager.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextMeshCache.h"
#include "Runtime/Text/TextMeshGenerator.h"

IMPLEMENT_REGISTER_CLASS(GUIText)
IMPLEMENT_OBJECT_SERIALIZE(GUIText)

namespace guitext
{
// Position, colour and the first UV set.
constexpr uint32_t kTextChannels = (1u << kShaderChannelVertex) | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0);

// Callers read x and y as fractions of the view; without a transform the text sits at the origin.
Vector3f WorldPosition(const GUIText& text)
{
    const Transform* t = text.GetGameObject().QueryComponentTransform();
    return t != nullptr ? t->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
}

Vector3f WorldScale(const GUIText& text)
{
    const Transform* t = text.GetGameObject().QueryComponentTransform();
    return t != nullptr ? t->GetWorldScaleLossy() : Vector3f(1.0f, 1.0f, 1.0f);
}

void ScreenSize(float& width, float& height)
{
    int w = 0, h = 0;
    // With no hook installed both sizes stay 0, and a scaled-mode rect multiplied by them
    // collapses to nothing.
    if (const auto get = GetCameraHooks().getScreenSize)
        get(&w, &h);
    width = float(w);
    height = float(h);
}

// The scale of a scaled (not pixel-correct) draw.
Vector3f ScaledModeScale(const GUIText& text, const Font& font)
{
    // The negative y turns the mesh's downward rows into the upward y of the projection. A pixel
    // scale of 1 and a world scale of 2 give (0.1, -0.1, 1), so 5 mesh units span half the view.
    const Vector3f l = WorldScale(text);
    const float f = font.GetPixelScale();
    return Vector3f(0.05f * f * l.x, -0.05f * f * l.y, 1.0f);
}
} // namespace guitext

GUIText::GUIText(MemLabelId label, ObjectCreationMode mode) : GUIElement(label, mode) {}

// A load may have changed the text.
void GUIText::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Transfer writes m_Text without going through SetText, so the flag has to be cleared here or
    // the next draw would use the old conversion.
    m_LayoutTextValid = false;
}

void GUIText::Reset()
{
    Super::Reset();
    // m_RichText keeps its value: it was added after the others.
    m_Alignment = 0;
    m_Anchor = 0;
    m_LineSpacing = 1.0f;
    m_TabSize = 4.0f;
    m_PixelCorrect = true;
    m_PixelOffset = Vector2f(0.0f, 0.0f);
}

// The font's own material stands in for an unset one, and the built-in font is asked only if one
// half is still null. The halves are then filled separately: a font without a material keeps its
// place and borrows the built-in material, while a material without a font takes the built-in
// font.
bool GUIText::ResolveFontAndMaterial(Font*& font, Velka::Material*& material) const
{
    font = m_Font;
    material = m_Material;
    if (font != nullptr && material == nullptr)
        material = font->GetMaterial();
    if (font != nullptr && material != nullptr)
        return true;
    Font* fallback = GetBuiltinTextFont();
    if (fallback == nullptr)
    {
        DebugStringToFile("Couldn't load default font!", 0, __FILE__, __LINE__, kLog, GetInstanceID());
        font = nullptr;
        material = nullptr;
        return false;
    }
    Velka::Material* fallbackMaterial = fallback->GetMaterial();
    if (fallbackMaterial == nullptr)
    {
        DebugStringToFile("Couldn't load default font material!", 0, __FILE__, __LINE__, kLog, GetInstanceID());
        font = nullptr;
        material = nullptr;
        return false;
    }
    if (font == nullptr)
        font = fallback;
    if (material == nullptr)
        material = fallbackMaterial;
    return true;
}

Font* GUIText::GetFont() const
{
    if (Font* font = m_Font)
        return font;
    return GetBuiltinTextFont();
}

Velka::Material* GUIText::GetMaterial()
{
    Font* font;
    Velka::Material* material;
    // The result can be ignored: a failure leaves both pointers null, which the next test catches.
    ResolveFontAndMaterial(font, material);
    if (material == nullptr)
        material = dynamic_cast<Velka::Material*>(GetBuiltinResourceManager().GetResource(CLASS_ID(Material), "Font.mat"));
    if (material == nullptr)
        return nullptr;
    Velka::Material* instance = Velka::Material::GetInstantiatedMaterial(material, *this, false);
    // Storing the instance makes the next call start from it instead of from the shared material.
    if (instance != material)
        m_Material = PPtr<Velka::Material>(instance);
    return instance;
}

// Only the text conversion is remembered here. The other settings go into the lookup on each call,
// so their setters have no flag to clear.
CachedTextMesh* GUIText::GetCachedMesh(Font* font) const
{
    if (!m_LayoutTextValid)
    {
        m_LayoutText = ConvertTextForLayout(m_Text.c_str(), m_Text.size());
        m_LayoutTextValid = true;
    }
    return GetCachedTextMesh(m_LayoutText, font, m_Anchor, m_Alignment, 0.0f, m_TabSize, m_LineSpacing, m_RichText, m_PixelCorrect, m_Color,
                             1.0f, m_FontSize, m_FontStyle);
}

Vector2f GUIText::TextOffset(const CachedTextMesh& entry) const
{
    const float w = entry.rect.width, h = entry.rect.height;
    Vector2f o = GetTextOffset(entry, Rectf(0.0f, 0.0f, -w, 2.0f * h));
    // Alignment 1 adds half the width and 2 all of it. A width of 101 gives 50.5, which
    // pixel-correct mode rounds so that the offset doesn't take the mesh off whole pixels.
    if (m_Alignment == 1)
        o.x += m_PixelCorrect ? RoundToNearest(w / 2.0f) : w / 2.0f;
    else if (m_Alignment == 2)
        o.x += w;
    return o;
}

Vector2f GUIText::GetPixelCorrectOrigin(float width, float height) const
{
    const Vector3f p = guitext::WorldPosition(*this);
    // Rounding comes last, after the pixel offset is added, so a fractional offset can't leave the
    // origin between pixels: width 800, x 0.5 and offset 3.2 make 403.2, rounded to 403.
    return Vector2f(RoundToNearest(width * p.x + m_PixelOffset.x), RoundToNearest(height * p.y + m_PixelOffset.y));
}

void GUIText::RenderGUIElement(const Rectf& cameraRect)
{
    if (m_Text.empty())
        return;
    Font* font;
    Velka::Material* material;
    if (!ResolveFontAndMaterial(font, material))
        return;
    CachedTextMesh* entry = GetCachedMesh(font);
    if (entry->mesh == nullptr || entry->mesh->GetVertexCount() == 0)
        return;
    const Vector2f o = TextOffset(*entry);

    GfxDevice& device = GetGfxDevice();
    // Inside a GUI layer the layer restores the matrices after its last element.
    std::optional<GfxMatrixStateSaver> matrices;
    // The optional lets the saver outlive this if and restore the matrices when the function ends;
    // in the layer's case it stays empty.
    if (!KeepGUILayerMatricesSaved(device))
        matrices.emplace(device);
    Matrix4x4f view;
    if (m_PixelCorrect)
    {
        LoadPixelMatrix(Rectf(0.0f, 0.0f, cameraRect.width, cameraRect.height), device, true, false);
        const Vector2f t = GetPixelCorrectOrigin(cameraRect.width, cameraRect.height);
        view.SetTranslate(Vector3f(t.x, t.y, 0.0f));
        view.Scale(Vector3f(1.0f, -1.0f, 1.0f));
        Matrix4x4f shift;
        shift.SetTranslate(Vector3f(o.x, -o.y, 0.0f));
        // For a vertex v the product gives x = t.x + o.x + v.x and y = t.y + o.y - v.y: shift,
        // then flip, then move to the origin.
        view = view * shift;
    }
    else
    {
        Matrix4x4f projection;
        projection.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
        device.SetProjectionMatrix(projection);
        Vector3f p = guitext::WorldPosition(*this);
        // Depth is dropped so that the transform's z can't push the text out of the projection's
        // -1..100 range.
        p.z = 0.0f;
        const Vector3f s = guitext::ScaledModeScale(*this, *font);
        // The offset is in mesh units and the translation is applied after the scale, so the
        // offset is scaled by hand here.
        view.SetTranslate(Vector3f(s.x * o.x + p.x, p.y - s.y * o.y, 0.0f));
        view.Scale(s);
    }
    device.SetViewMatrix(view);
    Shader* shader = material->GetShader();
    const int subShader = shader != nullptr ? shader->GetActiveSubShaderIndex() : 0;
    // A pass for which SetPassSlow answers null is skipped, and the later ones still draw.
    for (int pass = 0; pass < material->GetPassCount(); ++pass)
        if (const ChannelAssigns* channels = material->SetPassSlow(pass, GetDefaultPassContext(), subShader))
            DrawUtil::DrawTextMeshRaw(*channels, entry->mesh->GetDrawInterface(), guitext::kTextChannels);
}

// The camera rect is ignored in favour of the hook's screen size. Asking GetFont instead of
// resolving the pair means a rect needs no material.
Rectf GUIText::GetScreenRect(const Rectf&)
{
    if (m_Text.empty())
        return Rectf();
    Font* font = GetFont();
    if (font == nullptr)
        return Rectf();
    const CachedTextMesh* entry = GetCachedMesh(font);
    const float w = entry->rect.width, h = entry->rect.height;
    const Vector2f o = TextOffset(*entry);
    float screenW, screenH;
    guitext::ScreenSize(screenW, screenH);
    Rectf r;
    if (m_PixelCorrect)
    {
        const Vector2f origin = GetPixelCorrectOrigin(screenW, screenH);
        r = Rectf(o.x + origin.x, o.y + origin.y, w, -h);
    }
    else
    {
        const Vector3f p = guitext::WorldPosition(*this);
        const Vector3f s = guitext::ScaledModeScale(*this, *font);
        r = Rectf((s.x * o.x + p.x) * screenW, (-o.y * s.y + p.y) * screenH, s.x * w * screenW, s.y * h * screenH);
    }
    if (r.height < 0.0f)
    {
        // The rect was built from its top edge with a negative height. Moving y first matters,
        // since it needs the old sign: y 100 with height -20 becomes y 80 with height 20.
        r.y += r.height;
        r.height = -r.height;
    }
    return r;
}
