#include "Runtime/Mono/Fixtures/ScriptFieldFixtures.h"

#include "Runtime/Mono/Fixtures/ScriptFixtures.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/TransformSerialization.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Fixtures/FixtureClass.h"

namespace
{
// 114 with the behaviour's own fields, then the script's fields as the
// engine transfers native values of the same types.
class ScriptBehaviourStandIn : public FixtureClass<ScriptBehaviourStandIn>
{
public:
    ScriptBehaviourStandIn(MemLabelId label, ObjectCreationMode mode) : FixtureClass<ScriptBehaviourStandIn>(label, mode) {}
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
        for (const StoredScriptField& field : *fields)
            TransferField(transfer, field);
    }

    const char* className = "";
    const std::vector<StoredScriptField>* fields = nullptr;

private:
    template<class T, class TransferFunction>
    static void TransferNumber(TransferFunction& transfer, const StoredScriptField& field, UInt32 flags)
    {
        const bool real = field.type == StoredFieldType::Float || field.type == StoredFieldType::Double;
        if (field.array)
        {
            std::vector<T> values;
            if (real)
                for (double v : field.reals)
                    values.push_back(T(v));
            else
                for (SInt64 v : field.ints)
                    values.push_back(T(v));
            transfer.Transfer(values, field.name.c_str(), TransferMetaFlags(0x800));
        }
        else
        {
            T value = real ? T(field.reals.empty() ? 0.0 : field.reals[0]) : T(field.ints.empty() ? 0 : field.ints[0]);
            transfer.Transfer(value, field.name.c_str(), TransferMetaFlags(flags));
        }
        if constexpr (sizeof(T) <= 2)
            transfer.Align();
    }

    template<class TransferFunction>
    static void TransferField(TransferFunction& transfer, const StoredScriptField& field)
    {
        switch (field.type)
        {
            case StoredFieldType::Bool: TransferNumber<UInt8>(transfer, field, 0x900); break;
            case StoredFieldType::I8: TransferNumber<SInt8>(transfer, field, 0x800); break;
            case StoredFieldType::U8: TransferNumber<UInt8>(transfer, field, 0x800); break;
            case StoredFieldType::Char: TransferNumber<UInt16>(transfer, field, 0x2000800); break;
            case StoredFieldType::I16: TransferNumber<SInt16>(transfer, field, 0x800); break;
            case StoredFieldType::U16: TransferNumber<UInt16>(transfer, field, 0x800); break;
            case StoredFieldType::I32: TransferNumber<SInt32>(transfer, field, 0x800); break;
            case StoredFieldType::U32: TransferNumber<UInt32>(transfer, field, 0x800); break;
            case StoredFieldType::I64: TransferNumber<SInt64>(transfer, field, 0x800); break;
            case StoredFieldType::U64: TransferNumber<UInt64>(transfer, field, 0x800); break;
            case StoredFieldType::Float: TransferNumber<float>(transfer, field, 0x800); break;
            case StoredFieldType::Double: TransferNumber<double>(transfer, field, 0x800); break;
            case StoredFieldType::String:
                if (field.array)
                {
                    std::vector<VelkaStr> values = field.strings;
                    transfer.Transfer(values, field.name.c_str(), TransferMetaFlags(0x800));
                }
                else
                {
                    VelkaStr value = field.strings.empty() ? VelkaStr() : field.strings[0];
                    transfer.Transfer(value, field.name.c_str(), TransferMetaFlags(0x800));
                }
                break;
        }
    }
};

void AddBehaviour(SerializedFileDescription& description, const char* className, const std::vector<StoredScriptField>& fields)
{
    auto* object = static_cast<ScriptBehaviourStandIn*>(ScriptBehaviourStandIn::Produce(kMemBaseObject, kObjectCreationDeferredRegistration));
    object->className = className;
    object->fields = &fields;
    Object::CalculateCachedClassID(object);
    AddObjectToDescription(description, *object, kScriptFieldBehaviourLocalID);
    DeleteObjectUnlocked(object);
}
} // namespace

ScriptFieldFile MakeScriptFieldFile(bool bigEndian, bool typeTrees, const char* className,
                                    const std::vector<StoredScriptField>& fields)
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
    const std::vector<StoredScriptField> none;
    AddBehaviour(bare, className, none);
    file.fieldsStart = bare.objects.back().data.size();
    AddBehaviour(file.description, className, fields);
    return file;
}
