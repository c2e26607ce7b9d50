/*
 * Shows a string as 3D text by filling a mesh that the component owns and passing it to the
 * MeshRenderer on the same GameObject. ApplyToMesh takes a laid-out mesh from the text cache and
 * copies it, scaled and shifted, into the owned one; the setters run it as soon as a value
 * changes. LinkRenderer makes the connection when the component is added or loaded active, and
 * MainThreadCleanup destroys the mesh.
 */
#include "Runtime/Text/TextMesh.h"

#include <cstring>

#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderers/MeshRenderer.h"
#include "Runtime/Scene/MessageIdentifier.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextMeshCache.h"
#include "Runtime/Text/TextMeshGenerator.h"

IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(TextMesh, &TextMesh::InitializeClass, nullptr, nullptr)
IMPLEMENT_OBJECT_SERIALIZE(TextMesh)

namespace
{
MeshRenderer* ExactMeshRenderer(const Velka::GameObject& go)
{
    return static_cast<MeshRenderer*>(go.QueryComponentExactTypeImplementation(CLASS_ID(MeshRenderer)));
}
} // namespace

TextMesh::TextMesh(MemLabelId label, ObjectCreationMode mode) : Component(label, mode) {}

TextMesh::~TextMesh() = default;

void TextMesh::InitializeClass()
{
    Velka::GameObject::RegisterMessageHandler(CLASS_ID(TextMesh), kDidAddComponent, &DidAddComponentMessage, kDidAddComponent.m_DataType);
}

void TextMesh::DidAddComponentMessage(Object* receiver, int, MessageData&) { static_cast<TextMesh*>(receiver)->LinkRenderer(); }

void TextMesh::Reset()
{
    Super::Reset();
    m_OffsetZ = 0.0f;
    m_Alignment = 0;
    m_Anchor = 0;
    m_CharacterSize = 1.0f;
    m_LineSpacing = 1.0f;
    m_TabSize = 4.0f;
}

void TextMesh::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (IsActive())
    {
        LinkRenderer();
        ApplyToMesh();
    }
}

void TextMesh::MainThreadCleanup()
{
    if (m_Mesh != nullptr)
        DestroySingleObject(m_Mesh);
    m_Mesh = nullptr;
    Super::MainThreadCleanup();
}

Font* TextMesh::GetFont() const
{
    if (Font* font = m_Font)
        return font;
    return GetBuiltinTextFont();
}

// Made on first use, then kept until MainThreadCleanup, so a renderer goes on pointing at the same
// mesh across rebuilds.
Mesh* TextMesh::GetMesh()
{
    if (m_Mesh == nullptr)
    {
        m_Mesh = static_cast<Mesh*>(Object::Produce(CLASS_ID(Mesh), 0, kMemBaseObject, kObjectCreationLocked));
        m_Mesh->Reset();
        m_Mesh->AwakeFromLoad(kDefaultAwakeFromLoad);
        m_Mesh->SetHideFlags(61);
    }
    return m_Mesh;
}

void TextMesh::LinkRenderer()
{
    Velka::GameObject* go = GetGameObjectPtr();
    if (go == nullptr || !go->IsActive())
        return;
    MeshRenderer* renderer = ExactMeshRenderer(*go);
    if (renderer == nullptr)
        return;
    renderer->OnMeshChanged(PPtr<Mesh>(GetMesh()->GetInstanceID()));
    // Only an existing, empty slot 0 takes the font's material; one already chosen stays.
    if (renderer->GetMaterialCount() > 0 && renderer->GetMaterial(0).GetInstanceID() == 0)
        if (Font* font = GetFont())
            renderer->SetMaterial(font->GetMaterial(), 0);
}

void TextMesh::ApplyToMesh()
{
    Mesh* mesh = GetMesh();
    ++m_Rebuilds;
    Font* font = GetFont();
    const UTF16String text = ConvertTextForLayout(m_Text.c_str(), m_Text.size());
    CachedTextMesh* entry = GetCachedTextMesh(text, font, m_Anchor, m_Alignment, 0.0f, m_TabSize, m_LineSpacing, m_RichText, false, m_Color,
                                              1.0f, m_FontSize, m_FontStyle);
    const float w = entry->rect.width, h = entry->rect.height;
    Vector2f o = GetTextOffset(*entry, Rectf(0.0f, 0.0f, -w, 2.0f * h));
    // A width of 80 adds 40 for alignment 1 and 80 for alignment 2, in layout units that k scales
    // below.
    if (m_Alignment == 1)
        o.x += w / 2.0f;
    else if (m_Alignment == 2)
        o.x += w;
    const float k = m_CharacterSize * (font != nullptr ? font->GetPixelScale() : 1.0f);
    Matrix4x4f m;
    // The offset is multiplied by k here because the scale added next acts on the vertices before
    // the translation; m_OffsetZ stays unscaled. With k 0.5, an o.x of 40 moves the text by 20.
    // The negative y scale turns the layout's downward y up.
    m.SetTranslate(Vector3f(k * o.x, k * o.y, m_OffsetZ));
    m.Scale(Vector3f(k, -k, k));
    // The entry stays the cache's, so its mesh is copied and not altered; when it has none,
    // clearing removes the text of the previous rebuild.
    if (entry->mesh != nullptr)
    {
        mesh->CopyTransformed(*entry->mesh, m);
        AABB bounds;
        TransformAABB(entry->mesh->GetBounds(), m, bounds);
        mesh->SetBounds(bounds);
    }
    else
        mesh->Clear(true);
    if (Velka::GameObject* go = GetGameObjectPtr())
        if (MeshRenderer* renderer = ExactMeshRenderer(*go))
            renderer->OnMeshChanged(PPtr<Mesh>(mesh->GetInstanceID()));
}

// An equal value returns early and costs no rebuild, but a NaN never equals itself and rebuilds
// each time. Unlike AwakeFromLoad, the setters do not check IsActive() first.
#define VELKA_TEXT_MESH_SETTER(Name, Type, field) \
    void TextMesh::Set##Name(Type value)          \
    {                                             \
        if (field == value)                       \
            return;                               \
        field = value;                            \
        ApplyToMesh();                            \
    }
VELKA_TEXT_MESH_SETTER(FontSize, int, m_FontSize)
VELKA_TEXT_MESH_SETTER(FontStyle, int, m_FontStyle)
VELKA_TEXT_MESH_SETTER(OffsetZ, float, m_OffsetZ)
VELKA_TEXT_MESH_SETTER(CharacterSize, float, m_CharacterSize)
VELKA_TEXT_MESH_SETTER(LineSpacing, float, m_LineSpacing)
VELKA_TEXT_MESH_SETTER(TabSize, float, m_TabSize)
VELKA_TEXT_MESH_SETTER(RichText, bool, m_RichText)
VELKA_TEXT_MESH_SETTER(Color, ColorRGBA32, m_Color)
#undef VELKA_TEXT_MESH_SETTER

void TextMesh::SetAlignment(int alignment)
{
    // The argument is narrowed before the comparison just as it is when stored: 65537 becomes 1 in
    // both places, so setting it twice rebuilds once.
    if (m_Alignment == int16_t(alignment))
        return;
    m_Alignment = int16_t(alignment);
    ApplyToMesh();
}

void TextMesh::SetAnchor(int anchor)
{
    if (m_Anchor == int16_t(anchor))
        return;
    m_Anchor = int16_t(anchor);
    ApplyToMesh();
}

void TextMesh::SetText(const VelkaStr& text)
{
    // Sizes are compared first, so memcmp stays within both strings, and bytes after an embedded
    // zero count too.
    if (m_Text.size() == text.size() && std::memcmp(m_Text.c_str(), text.c_str(), text.size()) == 0)
        return;
    m_Text = text;
    ApplyToMesh();
}

void TextMesh::SetFont(PPtr<Font> font)
{
    if (m_Font == font)
        return;
    m_Font = font;
    ApplyToMesh();
}

void RebuildAllTextMeshes()
{
    ObjectArray<Object*> meshes;
    Object::FindObjectsOfType(CLASS_ID(TextMesh), meshes);
    // ApplyToMesh is called directly because no field has changed and a setter would return early.
    for (Object* object : meshes)
        static_cast<TextMesh*>(object)->ApplyToMesh();
}
