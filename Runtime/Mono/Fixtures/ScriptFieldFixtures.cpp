#include "Runtime/Mono/Fixtures/ScriptFieldFixtures.h"

#include "Runtime/Mono/Fixtures/ScriptFieldStandIn.h"
#include "Runtime/Serialize/Transfer/ObjectSerialization.h"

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
        TransferScriptBehaviourHead(transfer, className);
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
} // namespace

void AddOwnScriptTypeIfShared(SerializedFileDescription& description, Object& object)
{
    if (description.types.size() > 1 || description.types.front().typeID != 114)
    {
        FixtureType& type = description.types.emplace_back();
        type.typeID = -1;
        type.scriptID[0] = 1;
        BuildTypeTree(object, type.tree, kDontRequireAllMetaFlags);
        description.objects.back().typeID = -1;
    }
}

ScriptFieldFile MakeScriptFieldFile(bool bigEndian, bool typeTrees, const char* className, const std::vector<StoredScriptField>& fields)
{
    return MakeStandInScriptFieldFile<ScriptBehaviourStandIn>(bigEndian, typeTrees, "Fields", className, fields);
}
