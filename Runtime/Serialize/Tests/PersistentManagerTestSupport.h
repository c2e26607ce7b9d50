#pragma once
// A persistent manager over a temporary folder for the manager and loading
// tests.
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Serialize/Tests/SerializedFileTestSupport.h"

class PersistentManagerTestBase : public SerializedFileTestBase
{
protected:
    void SetUp() override
    {
        SerializedFileTestBase::SetUp();
        m_Manager = new PathTablePersistentManager(2);
    }
    void TearDown() override
    {
        delete m_Manager;
        m_Manager = nullptr;
        SerializedFileTestBase::TearDown();
    }
    std::string WriteDescription(const std::string& name, const SerializedFileDescription& d)
    {
        SerializeByteArray bytes;
        WriteSerializedFile(d, bytes);
        return WriteFile(name, bytes);
    }
    PersistentManager* m_Manager = nullptr;
};
