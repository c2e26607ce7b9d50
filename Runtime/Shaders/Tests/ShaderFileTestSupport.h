#pragma once
// The shader file tests' round trip: bytes the fixture writer made, written
// into the test's folder, and an object loaded back from them through the
// persistent manager.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Serialize/BaseClasses/Object.h"
#include "Runtime/Serialize/Fixtures/SerializedFileWriter.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Serialize/Transfer/SerializeTypes.h"
#include "TestSupport/TemporaryFolder.h"

// The path of the new file.
inline std::string WriteShaderTestFile(const TemporaryFolder& folder, const SerializeByteArray& bytes, const std::string& name)
{
    const std::string path = folder.PathOf(name);
    EXPECT_TRUE(WriteBytesToFile(path.c_str(), bytes));
    return path;
}

// The object at localID of the file; null unless it is a T.
template<class T>
T* LoadShaderTestObject(const std::string& path, SInt64 localID)
{
    const int id = GetPersistentManager().GetInstanceIDFromPathAndFileID(path.c_str(), localID);
    Object* object = GetPersistentManager().ReadObject(id);
    return object != nullptr && object->IsDerivedFrom(T::GetClassIDStatic()) ? static_cast<T*>(object) : nullptr;
}
