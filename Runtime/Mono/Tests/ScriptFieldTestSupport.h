#pragma once
// Shared by the script-field tests: a fixture that loads a script-field file
// through the persistent manager and reads or writes only its behaviour's
// script fields, and the managed fields those tests look at.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Mono/Fixtures/ScriptFieldFixtures.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/Serialization/ScriptFieldSerialization.h"
#include "Runtime/Serialize/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "TestSupport/TemporaryFolder.h"

class ScriptFieldFileTest : public ::testing::Test
{
protected:
    // Each file loaded is written to <folder>/<filePrefix><n>.assets.
    ScriptFieldFileTest(const char* folder, const char* filePrefix) : m_Folder(folder), m_FilePrefix(filePrefix) {}

    void SetUp() override;

    // Loads the objects of the file at localIDs; their instance IDs, in order.
    std::vector<int> LoadObjects(const ScriptFieldFile& file, const std::vector<SInt64>& localIDs);
    // The loaded behaviour of instanceID (a failure unless it has its instance).
    static MonoBehaviour* LoadedBehaviour(int instanceID);
    // Loads the script and the behaviour at local ID 2; the behaviour.
    MonoBehaviour* Load(const ScriptFieldFile& file);

    static SerializeByteArray FieldBytes(const SerializeByteArray& data, size_t start);
    // The stored script fields of the file's behaviour.
    static SerializeByteArray StoredFields(const ScriptFieldFile& file);
    static SerializeByteArray WrittenFields(MonoBehaviour& behaviour, bool bigEndian, size_t start);

    // Only the script fields, streamed, into the behaviour's instance.
    template<bool kSwap = false>
    static void ReadFields(MonoBehaviour& behaviour, const SerializeByteArray& fields)
    {
        ByteArrayCacheReader source(fields);
        StreamedBinaryRead<kSwap> reader;
        CachedReader& cache = reader.Init(0);
        cache.Open(source, 0, fields.size());
        TransferScriptingFields(reader, behaviour.GetInstance(), behaviour.GetClass(), nullptr);
        cache.Close();
    }

    TemporaryFolder m_Folder;

private:
    std::string m_FilePrefix;
    int m_Files = 0;
};

namespace ScriptFieldTest
{
template<class T>
T& FieldOf(MonoObject* object, const char* name)
{
    MonoClassField* field = scripting_class_get_field_from_name(scripting_object_get_class(object), name);
    EXPECT_NE(field, nullptr) << name;
    return *reinterpret_cast<T*>(reinterpret_cast<char*>(object) + scripting_field_get_offset(field));
}

// A copy of a field's value; T{} when the class has no such field.
template<class T>
T FieldValueOf(MonoObject* object, const char* name)
{
    MonoClassField* field = scripting_class_get_field_from_name(scripting_object_get_class(object), name);
    EXPECT_NE(field, nullptr) << name;
    T value{};
    if (field != nullptr)
        std::memcpy(&value, reinterpret_cast<char*>(object) + scripting_field_get_offset(field), sizeof(T));
    return value;
}

// A string field, "<null>" for none.
std::string StringOf(MonoObject* object, const char* name);

// The element at index of an array or list field; null past its items.
MonoObject* ElementOf(MonoObject* instance, const char* name, int index, bool list);

// The field names of the commands, "<before>"/"<after>" for the unnamed.
std::vector<std::string> CommandNames(const SerializationCommandList& list);
}
