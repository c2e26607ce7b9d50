/*
 * Builds the built-in game skin and its textures and adds them to a serialized file description.
 * MakeBuiltinGameSkin turns a table of style rows into a StoredGUISkin, whose backgrounds refer to
 * textures by catalogued local ID. AddBuiltinGUISkin stores the skin script and then a temporary
 * object of class 114 that writes the styles in its Transfer. AddBuiltinGameSkinTextures supplies
 * the textures under their catalogue IDs, so a description needs both calls for the backgrounds to
 * lead anywhere.
 */
#include "Runtime/Mono/Fixtures/GUISkinFixtures.h"

#include <iterator>

#include "Runtime/Mono/Fixtures/ScriptFieldStandIn.h"
#include "Runtime/Scene/Managers/BuiltinResourceManager.h"
#include "Runtime/Textures/Texture2D.h"

// The position of a name is the index of its style in StoredGUISkin::styles, and the first seven
// follow the order of kGameSkinRows. A reordering here must be matched there, or a style is stored
// under another field's name.
const char* const kGUISkinStyleFields[kGUISkinStyleCount] = {"m_box",
                                                             "m_button",
                                                             "m_toggle",
                                                             "m_label",
                                                             "m_textField",
                                                             "m_textArea",
                                                             "m_window",
                                                             "m_horizontalSlider",
                                                             "m_horizontalSliderThumb",
                                                             "m_verticalSlider",
                                                             "m_verticalSliderThumb",
                                                             "m_horizontalScrollbar",
                                                             "m_horizontalScrollbarThumb",
                                                             "m_horizontalScrollbarLeftButton",
                                                             "m_horizontalScrollbarRightButton",
                                                             "m_verticalScrollbar",
                                                             "m_verticalScrollbarThumb",
                                                             "m_verticalScrollbarUpButton",
                                                             "m_verticalScrollbarDownButton",
                                                             "m_ScrollView"};

namespace
{
// Writes a StoredGUISkin in the layout of a script behaviour: the common head, the standard styles
// by field name, then the custom styles. It lives only while AddBuiltinGUISkin runs.
class GUISkinStandIn : public FixtureClass<GUISkinStandIn>
{
public:
    GUISkinStandIn(MemLabelId label, ObjectCreationMode mode) : FixtureClass<GUISkinStandIn>(label, mode) {}
    ClassIDType GetClassIDVirtualInternal() const override { return ClassIDType(114); }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferScriptBehaviourHead(transfer, "GameSkin/GameSkin.guiskin", kGUISkinScriptLocalID);
        for (int i = 0; i < kGUISkinStyleCount; ++i)
        {
            // Works on a copy, so the caller's const skin is untouched by the transfer. An index
            // past the end of the list gives a default style, which keeps the stored layout at
            // kGUISkinStyleCount fields however short the list is.
            GUIStyle style = size_t(i) < skin->styles.size() ? skin->styles[size_t(i)] : GUIStyle();
            transfer.Transfer(style, kGUISkinStyleFields[i], kBehaviourFieldFlags);
        }
        std::vector<GUIStyle> custom = skin->customStyles;
        transfer.Transfer(custom, "m_CustomStyles", kBehaviourFieldFlags);
    }

    // Borrowed from the caller, and must be set before the first Transfer, which reads it without
    // a null check.
    const StoredGUISkin* skin = nullptr;
};

struct GameSkinStyleRow
{
    const char* name;
    // This column order differs from the state order of GUIStyle: focused stands last here but
    // fourth there. MakeBuiltinGameSkin does the reordering.
    SInt64 normal, hover, active, onNormal, onHover, onActive, focused; // texture local IDs, 0 none
    RectOffset border, padding;
    SInt32 alignment;
    float grey; // text colour of every state
};

// The catalogued textures: 11001 box, 11002 … 11006 button (active, hover,
// on hover, on, plain), 11013 … 11018 toggle, 11022/11023 window (on,
// plain), 11024 … 11026 text field (plain, on, hover).
const GameSkinStyleRow kGameSkinRows[] = {
    {"box", 11001, 0, 0, 0, 0, 0, 0, {6, 6, 6, 6}, {4, 4, 4, 4}, 1, 0.8f},
    {"button", 11006, 11003, 11002, 11005, 11004, 0, 0, {6, 6, 6, 4}, {6, 6, 3, 3}, 4, 0.9f},
    {"toggle", 11018, 11014, 11013, 11016, 11015, 11017, 0, {14, 0, 14, 0}, {15, 0, 3, 0}, 0, 0.9f},
    {"label", 0, 0, 0, 0, 0, 0, 0, {0, 0, 0, 0}, {0, 0, 3, 3}, 0, 0.9f},
    {"textfield", 11024, 11026, 0, 11025, 0, 0, 11025, {3, 3, 3, 3}, {3, 3, 3, 3}, 0, 0.8f},
    {"textarea", 11024, 11026, 0, 11025, 0, 0, 11025, {3, 3, 3, 3}, {3, 3, 3, 3}, 0, 0.9f},
    {"window", 11023, 0, 0, 11022, 0, 0, 0, {8, 8, 18, 8}, {10, 10, 20, 5}, 1, 1.0f},
};

// Local ID 0 means no background and stays 0 instead of becoming a reference.
int TextureReference(SInt64 localID) { return localID != 0 ? FixtureReference(0, localID) : 0; }
} // namespace

StoredGUISkin MakeBuiltinGameSkin()
{
    StoredGUISkin skin;
    // All styles exist before the rows are filled in; those after the seventh keep their default
    // values. The loop writes by row index, so there may be no more rows than styles.
    skin.styles.resize(kGUISkinStyleCount);
    for (size_t i = 0; i < std::size(kGameSkinRows); ++i)
    {
        const GameSkinStyleRow& row = kGameSkinRows[i];
        GUIStyle& style = skin.styles[i];
        style.name = row.name;
        // Puts the row's columns into state order. The textfield row, for example, becomes 11024,
        // 11026, 0, 11025, 11025, 0, 0, 0: its focused texture moves from the last column to the
        // fourth place. The eighth state has no column and gets no texture.
        const SInt64 textures[GUIStyle::kStateCount] = {row.normal,   row.hover,   row.active,   row.focused,
                                                        row.onNormal, row.onHover, row.onActive, 0};
        for (int s = 0; s < GUIStyle::kStateCount; ++s)
        {
            style.states[s].background.instanceID = TextureReference(textures[s]);
            style.states[s].textColor = ColorRGBAf(row.grey, row.grey, row.grey, 1.0f);
        }
        style.border = row.border;
        style.padding = row.padding;
        style.alignment = row.alignment;
    }
    return skin;
}

void AddBuiltinGUISkin(SerializedFileDescription& description, const StoredGUISkin& skin)
{
    StoredMonoScript script;
    script.name = "GUISkin";
    script.className = "GUISkin";
    script.nameSpace = "VelkaEngine";
    script.assemblyName = "VelkaEngine.dll";
    AddMonoScriptToDescription(description, kGUISkinScriptLocalID, script);
    auto* object = static_cast<GUISkinStandIn*>(GUISkinStandIn::Produce(kMemBaseObject, kObjectCreationDeferredRegistration));
    // The skin must be attached before the object is added to the description, because its
    // Transfer reads through this pointer.
    object->skin = &skin;
    Object::CalculateCachedClassID(object);
    AddObjectToDescription(description, *object, kGameSkinLocalID);
    // The object was only needed to produce the stored data, so it is released here instead of
    // being left to the caller.
    DeleteObjectUnlocked(object);
}

void AddBuiltinGameSkinTextures(SerializedFileDescription& description)
{
    int shade = 0;
    for (const BuiltinResourceRow& row : kBuiltinResourceRows)
    {
        // A search from the right that starts at position 0 can only match at the very beginning,
        // so this is a prefix test.
        if (row.classID != 28 || VelkaStr(row.name).rfind("GameSkin/", 0) != 0)
            continue;
        auto* texture = static_cast<Texture2D*>(Object::Produce(28, 0, kMemBaseObject, kObjectCreationDeferredRegistration));
        texture->SetName(row.name);
        texture->InitTexture(8, 8, kTexFormatRGBA32, 0);
        // The shade advances only for rows that pass the filter: the first texture gets 64, the
        // second 70, the third 76. The 32nd gets 250; a 33rd would reach 256 and wrap to 0 in the
        // 8-bit value.
        const uint8_t grey = uint8_t(64 + 6 * shade++);
        uint8_t* pixels = texture->GetWritableImageData();
        for (int i = 0; i < 8 * 8; ++i)
        {
            pixels[i * 4 + 0] = pixels[i * 4 + 1] = pixels[i * 4 + 2] = grey;
            pixels[i * 4 + 3] = 255;
        }
        AddObjectToDescription(description, *texture, row.localFileID);
        DeleteObjectUnlocked(texture);
    }
}
