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
            TransferStoredScriptValue(transfer, field);
    }

    const char* className = "";
    // Borrowed; must be set before Transfer, which dereferences it.
    const std::vector<StoredScriptField>* fields = nullptr;
};
} // namespace

void AddOwnScriptTypeIfShared(SerializedFileDescription& description, Object& object)
{
    // A description whose only type is 114 is left alone. With more types, or another first type,
    // the behaviour gets its own entry with type ID -1 and its own tree. Call this right after
    // adding the behaviour: the last object is the one redirected, and the type list must not be
    // empty.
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
