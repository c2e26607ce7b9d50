/*
 * Builds script-field files on disk, loads them through the persistent manager and cuts the script
 * fields out of an object's bytes for comparison. Load goes through LoadObjects, which writes the
 * file, loads it and integrates the objects, and then through LoadedBehaviour, which checks the
 * result. StoredFields and WrittenFields both end in FieldBytes, so expected and actual bytes are
 * cut the same way. The ScriptFieldTest functions look into managed objects through field and list
 * offsets.
 */
#include "Runtime/Mono/Tests/ScriptFieldTestSupport.h"

#include <cstring>

#include "Runtime/Mono/TestSupport/ScriptComponentTestSupport.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Serialize/Transfer/ObjectSerialization.h"

void ScriptFieldFileTest::SetUp()
{
    ASSERT_TRUE(ScriptComponentTest::SetUp());
    // The registration is guarded because the converter table outlives a single test, while SetUp
    // runs before each one.
    if (!SafeBinaryRead::HasConverterTable())
        RegisterBuiltinConverters();
}

std::vector<int> ScriptFieldFileTest::LoadObjects(const ScriptFieldFile& file, const std::vector<SInt64>& localIDs)
{
    SerializeByteArray bytes;
    WriteSerializedFile(file.description, bytes);
    // The counter gives each load its own path, so a test that loads several files does not reuse
    // an earlier one.
    const std::string path = m_Folder.PathOf(m_FilePrefix + std::to_string(m_Files++) + ".assets");
    EXPECT_TRUE(WriteBytesToFile(path.c_str(), bytes));
    std::vector<SInt64> ids = localIDs;
    std::vector<int> instanceIDs(localIDs.size(), 0);
    PersistentManager& persistent = GetPersistentManager();
    EXPECT_EQ(persistent.LoadFileCompletelyThreaded(path.c_str(), ids.data(), instanceIDs.data(), int(ids.size()), false, nullptr), 0);
    // Has to follow the load and come before the instance IDs are resolved to pointers.
    persistent.IntegrateAllThreadedObjects();
    return instanceIDs;
}

MonoBehaviour* ScriptFieldFileTest::LoadedBehaviour(int instanceID)
{
    MonoBehaviour* behaviour = ToMonoBehaviour(Object::IDToPointer(instanceID));
    EXPECT_NE(behaviour, nullptr);
    if (behaviour != nullptr)
    {
        EXPECT_NE(behaviour->GetInstance(), nullptr);
    }
    return behaviour;
}

MonoBehaviour* ScriptFieldFileTest::Load(const ScriptFieldFile& file)
{
    // The script is listed before the behaviour that uses it, so index 1 is the behaviour's
    // instance ID.
    return LoadedBehaviour(LoadObjects(file, {kScriptFieldScriptLocalID, kScriptFieldBehaviourLocalID})[1]);
}

SerializeByteArray ScriptFieldFileTest::FieldBytes(const SerializeByteArray& data, size_t start)
{
    return SerializeByteArray(data.begin() + std::ptrdiff_t(start), data.end());
}

SerializeByteArray ScriptFieldFileTest::StoredFields(const ScriptFieldFile& file)
{
    // Relies on the behaviour being the last object in the description.
    return FieldBytes(file.description.objects.back().data, file.fieldsStart);
}

SerializeByteArray ScriptFieldFileTest::WrittenFields(MonoBehaviour& behaviour, bool bigEndian, size_t start)
{
    SerializeByteArray out;
    SerializeObjectForFile(behaviour, bigEndian, out);
    return FieldBytes(out, start);
}

std::string ScriptFieldTest::StringOf(MonoObject* object, const char* name)
{
    MonoString* value = FieldOf<MonoString*>(object, name);
    return value == nullptr ? std::string("<null>") : std::string(scripting_cpp_string_for(value).c_str());
}

MonoObject* ScriptFieldTest::ElementOf(MonoObject* instance, const char* name, int index, bool list)
{
    MonoArray* items = nullptr;
    if (list)
    {
        MonoObject* managed = FieldOf<MonoObject*>(instance, name);
        if (managed == nullptr)
            return nullptr;
        std::memcpy(&items, reinterpret_cast<char*>(managed) + GetScriptingListLayout().itemsOffset, sizeof(items));
    }
    else
        items = FieldOf<MonoArray*>(instance, name);
    // The bound is the length of the items array, for a list as well as for an array field.
    return items != nullptr && index < scripting_array_length(items) ? scripting_array_get_object(items, index) : nullptr;
}

std::vector<std::string> ScriptFieldTest::CommandNames(const SerializationCommandList& list)
{
    std::vector<std::string> names;
    for (const SerializationCommand& command : list.commands)
        names.push_back(command.description.name != nullptr ? command.description.name : (command.isBefore ? "<before>" : "<after>"));
    return names;
}
