#pragma once
// TextMesh (class 102): text as a 3D mesh in the world. It owns a mesh that
// it rebuilds from the text-mesh cache when one of its settings changes
// (never per frame) and hands it to the MeshRenderer on its game object,
// which draws it with the font's material.
// Threading: main thread only. Ownership: owns the generated mesh (destroyed
// in the main-thread cleanup); refers to its font.
// Errors: no font takes the built-in "Arial.ttf"; without a MeshRenderer the
// mesh is built and nothing draws it.
#include <cstdint>

#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Math/Color/ColorRGBA.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"

class Font;
class Mesh;

class TextMesh : public Velka::Component
{
    REGISTER_DERIVED_CLASS(TextMesh, Component)
    DECLARE_OBJECT_SERIALIZE()
public:
    TextMesh(MemLabelId label, ObjectCreationMode mode);

    static void InitializeClass();

    void Reset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;

    const VelkaStr& GetText() const { return m_Text; }
    void SetText(const VelkaStr& text);
    Font* GetFont() const;
    void SetFont(PPtr<Font> font);
    int GetFontSize() const { return m_FontSize; }
    void SetFontSize(int size);
    int GetFontStyle() const { return m_FontStyle; }
    void SetFontStyle(int style);
    int GetAlignment() const { return m_Alignment; }
    void SetAlignment(int alignment);
    float GetOffsetZ() const { return m_OffsetZ; }
    void SetOffsetZ(float offset);
    int GetAnchor() const { return m_Anchor; }
    void SetAnchor(int anchor);
    float GetCharacterSize() const { return m_CharacterSize; }
    void SetCharacterSize(float size);
    float GetLineSpacing() const { return m_LineSpacing; }
    void SetLineSpacing(float spacing);
    float GetTabSize() const { return m_TabSize; }
    void SetTabSize(float size);
    bool GetRichText() const { return m_RichText; }
    void SetRichText(bool richText);
    ColorRGBA32 GetColor() const { return m_Color; }
    void SetColor(ColorRGBA32 color);

    // Created on first use.
    Mesh* GetMesh();
    // Null until the first rebuild or renderer link.
    Mesh* GetMeshIfCreated() const { return m_Mesh; }
    void ApplyToMesh();
    // How many times the mesh was rebuilt (for tests of the no-change rule).
    int GetRebuildCount() const { return m_Rebuilds; }

protected:
    ~TextMesh() override;

private:
    void LinkRenderer();
    static void DidAddComponentMessage(Object* receiver, int messageID, MessageData& data);

    VelkaStr m_Text;
    PPtr<Font> m_Font;
    float m_OffsetZ = 0.0f;
    int16_t m_Alignment = 0;
    int16_t m_Anchor = 0;
    float m_CharacterSize = 1.0f;
    float m_LineSpacing = 1.0f;
    float m_TabSize = 4.0f;
    int m_FontSize = 0;
    int m_FontStyle = 0;
    ColorRGBA32 m_Color{0xFFFFFFFFu};
    bool m_RichText = true;
    Mesh* m_Mesh = nullptr;
    int m_Rebuilds = 0;
};

void RegisterClass_TextMesh();
// Every loaded TextMesh rebuilds its mesh (after a font texture rebuild).
void RebuildAllTextMeshes();

template<class TransferFunction>
void TextMesh::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_Text, "m_Text");
    transfer.Transfer(m_OffsetZ, "m_OffsetZ");
    transfer.Transfer(m_CharacterSize, "m_CharacterSize");
    transfer.Transfer(m_LineSpacing, "m_LineSpacing");
    transfer.Transfer(m_Anchor, "m_Anchor");
    transfer.Transfer(m_Alignment, "m_Alignment");
    transfer.Transfer(m_TabSize, "m_TabSize");
    transfer.Transfer(m_FontSize, "m_FontSize");
    transfer.Transfer(m_FontStyle, "m_FontStyle");
    transfer.Transfer(m_RichText, "m_RichText");
    transfer.Align();
    transfer.Transfer(m_Font, "m_Font");
    transfer.Transfer(m_Color, "m_Color");
}
