#pragma once
// Scene files written by the fixture writer into a temporary folder of the
// test and loaded through a persistent manager of their own.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Files/FileSystem.h"
#include "Runtime/Scene/Fixtures/SceneFileFixtures.h"
#include "Runtime/Scene/Tests/TransformTestSupport.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"

class SceneFileTest : public TransformTest
{
protected:
    void SetUp() override
    {
        TransformTest::SetUp();
        m_CreatedFileSystem = GetFileSystem() == nullptr;
        if (m_CreatedFileSystem)
            CreateFileSystem();
        char pattern[] = "/tmp/velka-scene-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Folder = pattern;
        m_Manager = new PathTablePersistentManager(2);
    }
    void TearDown() override
    {
        delete m_Manager;
        m_Manager = nullptr;
        TransformTest::TearDown();
        std::error_code ignored;
        std::filesystem::remove_all(m_Folder, ignored);
        if (m_CreatedFileSystem)
            DestroyFileSystem();
    }

    // Loads the file as a scene (or as an asset file) and integrates it; the
    // loaded objects by local ID, null for those that did not survive.
    std::map<SInt64, Object*> Load(const SceneFileFixture& fixture, bool asScene = true)
    {
        SerializeByteArray bytes;
        fixture.Write(bytes);
        const std::string path = m_Folder + "/scene" + std::to_string(m_Files++) + ".assets";
        EXPECT_TRUE(WriteBytesToFile(path.c_str(), bytes));
        std::vector<SInt64> localIDs;
        for (const FixtureObject& object : fixture.Description().objects)
            localIDs.push_back(object.localID);
        std::vector<int> instanceIDs(localIDs.size(), 0);
        EXPECT_EQ(m_Manager->LoadFileCompletelyThreaded(path.c_str(), localIDs.data(), instanceIDs.data(), int(localIDs.size()), asScene,
                                                        nullptr),
                  0);
        m_Manager->IntegrateAllThreadedObjects();
        std::map<SInt64, Object*> objects;
        for (size_t i = 0; i < localIDs.size(); ++i)
            objects[localIDs[i]] = Object::IDToPointer(instanceIDs[i]);
        return objects;
    }

    PersistentManager* m_Manager = nullptr;
    std::string m_Folder;
    bool m_CreatedFileSystem = false;
    int m_Files = 0;
};
