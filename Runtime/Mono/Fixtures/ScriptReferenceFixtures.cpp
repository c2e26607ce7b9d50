/*
 * Writes scenes in which script components refer to objects stored before and after them, or to a
 * script that isn't in the file. The script fields are first written into a separate file by
 * MakeScriptValueFile, and AddBehaviourWithScriptFields then grafts their bytes and type onto a
 * behaviour of the scene. Both files must have the same byte order, since the bytes are copied
 * unchanged.
 */
#include "Runtime/Mono/Fixtures/ScriptReferenceFixtures.h"

#include <cstddef>

#include "Runtime/Mono/Fixtures/ScriptFieldStandIn.h"
#include "Runtime/Mono/Fixtures/ScriptSceneFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptValueFixtures.h"
#include "Runtime/Scene/Fixtures/SceneFileFixtures.h"

// Joins two halves: the head comes from the behaviour given here, the script fields from the other
// file. If that file's behaviour is 100 bytes long and fieldsStart is 60, its last 40 bytes are
// appended to the new head.
void AddBehaviourWithScriptFields(SerializedFileDescription& description, const StoredMonoBehaviour& behaviour,
                                  const ScriptFieldFile& fields, SInt32 typeID)
{
    // A scratch description keeps the plain behaviour and its type out of the target until the
    // object is complete.
    SerializedFileDescription own;
    own.bigEndian = description.bigEndian;
    AddMonoBehaviourToDescription(own, behaviour);
    FixtureObject object = std::move(own.objects.back());
    // An index made for the scratch description would point into the wrong table, so it is looked
    // up again in the target.
    if (behaviour.script != 0)
        object.scriptTypeIndex = ScriptTypeIndexFor(description, {0, behaviour.script});
    // Searched by local ID because the other file can hold a script besides the behaviour. If
    // there is no such behaviour, no object is added.
    const FixtureObject* stored = nullptr;
    for (const FixtureObject& candidate : fields.description.objects)
        if (candidate.localID == kScriptFieldBehaviourLocalID)
            stored = &candidate;
    if (stored == nullptr)
        return;
    object.data.insert(object.data.end(), stored->data.begin() + std::ptrdiff_t(fields.fieldsStart), stored->data.end());
    object.typeID = typeID;
    // A type that already has this ID is kept, so behaviours sharing a typeID must also share one
    // field layout. Otherwise the later one would be described by the first one's type tree.
    bool known = false;
    for (const FixtureType& type : description.types)
        known = known || type.typeID == typeID;
    if (!known)
        for (const FixtureType& type : fields.description.types)
            if (type.typeID == stored->typeID)
            {
                description.types.push_back(type);
                // The type is renumbered to match the typeID given to the object above.
                description.types.back().typeID = typeID;
            }
    description.objects.push_back(std::move(object));
}

namespace
{
// A single field takes a list with one ID, where 0 means no reference. Only an array may have
// another number of entries.
StoredValueField Reference(const char* name, const char* klass, std::vector<SInt64> localIDs, bool array = false)
{
    StoredValueField field;
    field.name = name;
    field.type = StoredValueType::Reference;
    field.array = array;
    field.references = std::move(localIDs);
    field.referenceClass = klass;
    return field;
}
} // namespace

void WriteLinkScene(SerializeByteArray& out, bool bigEndian, bool typeTrees, bool withReferences, bool scriptsLast)
{
    using namespace LinkScene;
    SceneFileFixture fixture(bigEndian, typeTrees);
    // This is a reference, so objects added through the fixture and those added directly end up in
    // the same file.
    SerializedFileDescription& description = fixture.Description();
    // Only the local IDs of the scripts change with scriptsLast; they are added first in either
    // case.
    const SInt64 linkerScript = scriptsLast ? kLinkerScriptLast : kLinkerScript;
    const SInt64 linkedScript = scriptsLast ? kLinkedScriptLast : kLinkedScript;
    AddMonoScriptToDescription(description, linkerScript, GameAssemblyScript("Fields", "Linker"));
    AddMonoScriptToDescription(description, linkedScript, GameAssemblyScript("Fields", "Linked"));

    auto id = [withReferences](SInt64 localID) { return withReferences ? localID : 0; };
    // Without references the single fields store 0, but "parts" becomes an empty array rather than
    // four empty entries. With them, "parts" mixes Transforms and behaviours and lists the last
    // object's behaviour ahead of the first one's.
    const std::vector<StoredValueField> fields = {
        Reference("later", "Transform", {id(TransformOf(kLast))}),
        Reference("root", "Transform", {id(TransformOf(kFirst))}),
        Reference("other", "Linked", {id(BehaviourOf(kLast))}),
        Reference("earlier", "Linked", {id(BehaviourOf(kFirst))}),
        Reference("parts", "Component",
                  withReferences ? std::vector<SInt64>{TransformOf(kFirst), TransformOf(kLast), BehaviourOf(kLast), BehaviourOf(kFirst)}
                                 : std::vector<SInt64>{},
                  true),
    };
    const ScriptFieldFile linkerFields = MakeScriptValueFile(bigEndian, typeTrees, "Linker", fields);

    // The linker stands between first and last, so its fields point both back to objects already
    // added and forward to ones that are not.
    const struct
    {
        SInt64 localID;
        const char* name;
        SInt64 script;
    } objects[] = {
        {kZero, "zero", linkedScript}, {kFirst, "first", linkedScript}, {kLinker, "linker", linkerScript}, {kLast, "last", linkedScript}};
    for (const auto& o : objects)
    {
        StoredGameObject go;
        go.localID = o.localID;
        go.name = o.name;
        go.components = {{4, TransformOf(o.localID)}, {114, BehaviourOf(o.localID)}};
        fixture.Add(go);
        StoredTransform transform;
        transform.localID = TransformOf(o.localID);
        transform.gameObject = o.localID;
        fixture.Add(transform);
        StoredMonoBehaviour behaviour;
        behaviour.localID = BehaviourOf(o.localID);
        behaviour.gameObject = o.localID;
        behaviour.script = o.script;
        // The linker gets type ID -1, apart from the plain type of the other behaviours, because
        // its data continues with script fields that theirs lacks.
        if (o.script == linkerScript)
            AddBehaviourWithScriptFields(description, behaviour, linkerFields, -1);
        else
            AddMonoBehaviourToDescription(description, behaviour);
    }
    fixture.Write(out);
}

// The behaviour names a script for which no object is added, yet its data still ends with a field
// of Linker, so a reader meets stored fields it has no class for.
void WriteMissingScriptScene(SerializeByteArray& out, bool typeTrees)
{
    using namespace LinkScene;
    SceneFileFixture fixture(false, typeTrees);
    SerializedFileDescription& description = fixture.Description();
    StoredGameObject go;
    go.localID = kLinker;
    go.name = "linker";
    go.components = {{4, TransformOf(kLinker)}, {114, BehaviourOf(kLinker)}};
    fixture.Add(go);
    StoredTransform transform;
    transform.localID = TransformOf(kLinker);
    transform.gameObject = kLinker;
    fixture.Add(transform);
    StoredMonoBehaviour behaviour;
    behaviour.localID = BehaviourOf(kLinker);
    behaviour.gameObject = kLinker;
    behaviour.script = kMissingScript;
    // The byte order is false here as in the fixture above, and the two must change together. The
    // one field holds an empty reference.
    const ScriptFieldFile fields = MakeScriptValueFile(false, typeTrees, "Linker", {Reference("later", "Transform", {0})});
    AddBehaviourWithScriptFields(description, behaviour, fields, -1);
    fixture.Write(out);
}
