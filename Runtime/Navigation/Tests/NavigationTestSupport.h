#pragma once
// The navigation tests' start: the manager table, NavMeshData registered,
// and stored objects written by the navigation fixture writer loaded back
// from files.
#include <string>

#include "Runtime/Navigation/Fixtures/NavMeshDataFixtures.h"
#include "Runtime/Navigation/NavMeshData.h"
#include "Runtime/Scene/TestSupport/ManagerTestSupport.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "TestSupport/TemporaryFolder.h"

struct NavFileForm
{
    bool bigEndian;
    bool typeTrees;
};
inline constexpr NavFileForm kNavFileForms[] = {{false, true}, {true, true}, {false, false}, {true, false}};

class NavMeshDataTest : public ManagerTest
{
protected:
    void SetUp() override
    {
        ManagerTest::SetUp();
        AddObjectModelClasses({&RegisterClass_NavMeshData});
    }
    NavMeshData* Load(const SerializedFileDescription& description)
    {
        SerializeByteArray bytes;
        WriteSerializedFile(description, bytes);
        const std::string path = m_Files.PathOf("navmesh" + std::to_string(m_Count++));
        EXPECT_TRUE(WriteBytesToFile(path.c_str(), bytes));
        return LoadObject<NavMeshData>(path, 1);
    }
    TemporaryFolder m_Files{"velka-navmesh"};
    int m_Count = 0;
};
