#include "Runtime/Mono/Fixtures/ScriptWrapperFixtures.h"

#include "Runtime/Mono/Fixtures/ScriptFixtures.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/TransformSerialization.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Fixtures/FixtureClass.h"

namespace
{
constexpr TransferMetaFlags kFieldFlags = TransferMetaFlags(0x800);

// The style's stored children in order, without m_RichText.
struct StyleWithoutRichText
{
    GUIStyle style;
    static constexpr const char* GetTypeString() { return "GUIStyle"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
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
        PPtr<Velka::GameObject> owner;
        transfer.Transfer(owner, "m_GameObject", kOwnedLinkMetaFlags);
        UInt8 enabled = 1;
        transfer.Transfer(enabled, "m_Enabled", TransferMetaFlags(0x101));
        transfer.Align();
        PPtr<MonoScript> script(FixtureReference(0, kScriptFieldScriptLocalID));
        transfer.Transfer(script, "m_Script");
        VelkaStr name = className;
        transfer.Transfer(name, "m_Name", TransferMetaFlags(1));
        transfer.Align();
        for (const StoredWrapperField& field : *fields)
            TransferField(transfer, field);
    }

    const char* className = "";
    const std::vector<StoredWrapperField>* fields = nullptr;

private:
    template<class E, class TransferFunction>
    static void TransferValues(TransferFunction& transfer, const StoredWrapperField& field, std::vector<E> values)
    {
        if (field.array)
            transfer.Transfer(values, field.name.c_str(), kFieldFlags);
        else
        {
            E value = values.empty() ? E() : values[0];
            transfer.Transfer(value, field.name.c_str(), kFieldFlags);
        }
    }

    template<class TransferFunction>
    static void TransferField(TransferFunction& transfer, const StoredWrapperField& field)
    {
        switch (field.type)
        {
            case StoredWrapperType::RectOffset: TransferValues(transfer, field, field.offsets); break;
            case StoredWrapperType::Gradient: TransferValues(transfer, field, field.gradients); break;
            case StoredWrapperType::Curve: TransferValues(transfer, field, field.curves); break;
            case StoredWrapperType::Style: TransferValues(transfer, field, field.styles); break;
            case StoredWrapperType::StyleWithoutRichText:
            {
                std::vector<StyleWithoutRichText> older;
                for (const GUIStyle& style : field.styles)
                    older.push_back({style});
                TransferValues(transfer, field, older);
                break;
            }
            case StoredWrapperType::Int:
            {
                SInt32 value = field.number;
                transfer.Transfer(value, field.name.c_str(), kFieldFlags);
                break;
            }
        }
    }
};

void AddBehaviour(SerializedFileDescription& description, const char* className, const std::vector<StoredWrapperField>& fields)
{
    auto* object = static_cast<WrapperBehaviourStandIn*>(WrapperBehaviourStandIn::Produce(kMemBaseObject, kObjectCreationDeferredRegistration));
    object->className = className;
    object->fields = &fields;
    Object::CalculateCachedClassID(object);
    AddObjectToDescription(description, *object, kScriptFieldBehaviourLocalID);
    DeleteObjectUnlocked(object);
}
} // namespace

ScriptFieldFile MakeScriptWrapperFile(bool bigEndian, bool typeTrees, const char* className,
                                      const std::vector<StoredWrapperField>& fields)
{
    ScriptFieldFile file;
    file.description.bigEndian = bigEndian;
    file.description.typeTrees = typeTrees;
    StoredMonoScript script;
    script.name = className;
    script.className = className;
    script.nameSpace = "Fields";
    script.assemblyName = "Assembly-CSharp.dll";
    AddMonoScriptToDescription(file.description, kScriptFieldScriptLocalID, script);
    // The same behaviour without script fields tells where they start.
    SerializedFileDescription bare;
    bare.bigEndian = bigEndian;
    const std::vector<StoredWrapperField> none;
    AddBehaviour(bare, className, none);
    file.fieldsStart = bare.objects.back().data.size();
    AddBehaviour(file.description, className, fields);
    return file;
}
