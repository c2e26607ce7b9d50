/*
 * Stores script fields of the wrapper classes from lists of native values. MakeScriptWrapperFile
 * hands the field list to a WrapperBehaviourStandIn, which writes the behaviour head and then the
 * fields in list order. The type of a field picks which of its value lists is read, and
 * TransferValues stores that list whole or its first element. Styles in the older layout are first
 * rewrapped in StyleWithoutRichText, whose Transfer spells out the children one by one.
 */
#include "Runtime/Mono/Fixtures/ScriptWrapperFixtures.h"

#include "Runtime/Mono/Fixtures/ScriptFieldStandIn.h"

namespace
{
// The style's stored children in order, without m_RichText.
struct StyleWithoutRichText
{
    // A full style, its rich-text setting included; the setting is lost because Transfer does not
    // write it.
    GUIStyle style;
    // The type keeps the name of the full style, so a reader can tell the older layout only by the
    // missing child and not by the type name.
    static constexpr const char* GetTypeString() { return "GUIStyle"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Index i names style.states[i], so the order here must follow the order of the states in
        // GUIStyle. Swapping two names would still write a valid file, but with one state's values
        // under another's name.
        static const char* const kStateNames[GUIStyle::kStateCount] = {"m_Normal",   "m_Hover",   "m_Active",   "m_Focused",
                                                                       "m_OnNormal", "m_OnHover", "m_OnActive", "m_OnFocused"};
        transfer.Transfer(style.name, "m_Name");
        transfer.Align();
        for (int i = 0; i < GUIStyle::kStateCount; ++i)
            transfer.Transfer(style.states[i], kStateNames[i]);
        transfer.Transfer(style.border, "m_Border");
        transfer.Transfer(style.margin, "m_Margin");
        transfer.Transfer(style.padding, "m_Padding");
        transfer.Transfer(style.overflow, "m_Overflow");
        transfer.Transfer(style.font, "m_Font");
        transfer.Transfer(style.fontSize, "m_FontSize");
        transfer.Transfer(style.fontStyle, "m_FontStyle");
        transfer.Transfer(style.alignment, "m_Alignment");
        transfer.Transfer(style.wordWrap, "m_WordWrap");
        // Padding here lets m_TextClipping start at an aligned offset after the flag. The order of
        // the calls is the stored layout, so moving one changes both the bytes and the type tree.
        transfer.Align();
        transfer.Transfer(style.textClipping, "m_TextClipping");
        transfer.Transfer(style.imagePosition, "m_ImagePosition");
        transfer.Transfer(style.contentOffset, "m_ContentOffset");
        transfer.Transfer(style.fixedWidth, "m_FixedWidth");
        transfer.Transfer(style.fixedHeight, "m_FixedHeight");
        transfer.Transfer(style.stretchWidth, "m_StretchWidth");
        transfer.Transfer(style.stretchHeight, "m_StretchHeight");
        transfer.Align();
    }
};

// 114 with the behaviour's own fields, then the script's fields in the
// engine's stored forms.
class WrapperBehaviourStandIn : public FixtureClass<WrapperBehaviourStandIn>
{
public:
    WrapperBehaviourStandIn(MemLabelId label, ObjectCreationMode mode) : FixtureClass<WrapperBehaviourStandIn>(label, mode) {}
    ClassIDType GetClassIDVirtualInternal() const override { return ClassIDType(114); }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferScriptBehaviourHead(transfer, className);
        for (const StoredWrapperField& field : *fields)
            TransferField(transfer, field);
    }

    const char* className = "";
    // Set before Transfer runs, which dereferences it without a test; the list has to live until
    // the behaviour has been written.
    const std::vector<StoredWrapperField>* fields = nullptr;

private:
    // Takes the values by value because the fields are const while Transfer works on a modifiable
    // object. An empty list stores an empty array, or a default element for a single field.
    template<class E, class TransferFunction>
    static void TransferValues(TransferFunction& transfer, const StoredWrapperField& field, std::vector<E> values)
    {
        if (field.array)
            transfer.Transfer(values, field.name.c_str(), kBehaviourFieldFlags);
        else
        {
            E value = values.empty() ? E() : values[0];
            transfer.Transfer(value, field.name.c_str(), kBehaviourFieldFlags);
        }
    }

    template<class TransferFunction>
    static void TransferField(TransferFunction& transfer, const StoredWrapperField& field)
    {
        // Only the list that belongs to the type is read, so values put in another list are
        // ignored without a message.
        switch (field.type)
        {
        case StoredWrapperType::RectOffset: TransferValues(transfer, field, field.offsets); break;
        case StoredWrapperType::Gradient: TransferValues(transfer, field, field.gradients); break;
        case StoredWrapperType::Curve: TransferValues(transfer, field, field.curves); break;
        case StoredWrapperType::Style: TransferValues(transfer, field, field.styles); break;
        case StoredWrapperType::StyleWithoutRichText:
        {
            std::vector<StyleWithoutRichText> older;
            // Each style is copied into the wrapper, so the caller's field is left as it was and
            // array and single fields can share the common path.
            for (const GUIStyle& style : field.styles)
                older.push_back({style});
            TransferValues(transfer, field, older);
            break;
        }
        case StoredWrapperType::Int:
        {
            // The array flag has no effect on this type: one number is stored either way.
            SInt32 value = field.number;
            transfer.Transfer(value, field.name.c_str(), kBehaviourFieldFlags);
            break;
        }
        }
    }
};
} // namespace

ScriptFieldFile MakeScriptWrapperFile(bool bigEndian, bool typeTrees, const char* className, const std::vector<StoredWrapperField>& fields)
{
    return MakeStandInScriptFieldFile<WrapperBehaviourStandIn>(bigEndian, typeTrees, "Fields", className, fields);
}
