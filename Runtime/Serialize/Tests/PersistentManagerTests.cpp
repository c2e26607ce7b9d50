#include "Runtime/Serialize/Tests/PersistentManagerTestSupport.h"
#include "TestSupport/LogCapture.h"

#include <filesystem>

namespace
{
std::string Text(const VelkaStr& text) { return std::string(text.c_str(), text.size()); }

class PersistentManagerTest : public PersistentManagerTestBase
{
protected:
    std::string OneObjectFile(const std::string& name, UInt32 version = 15)
    {
        SerializedFileDescription d;
        d.version = version;
        AddObject(d, 1, 1);
        return WriteDescription(name, d);
    }
};
} // namespace

TEST_F(PersistentManagerTest, PathsDifferingInCaseShareTheFirstSpelling)
{
    int index = m_Manager->InsertPathName("Assets/A", true);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(m_Manager->GetStreamCount(), 1u);
    EXPECT_EQ(m_Manager->GetNameSpaceCount(), 1u);
    EXPECT_EQ(m_Manager->InsertPathName("assets/a", false), index);
    EXPECT_EQ(m_Manager->InsertPathName("ASSETS/A", true), index);
    EXPECT_EQ(m_Manager->PathIDToPathName(index), "Assets/A");
    EXPECT_EQ(m_Manager->InsertPathName("Assets/B", false), -1);
    EXPECT_EQ(m_Manager->GetStreamCount(), 1u);
    EXPECT_EQ(m_Manager->InsertPathName("Assets/B", true), 1);
    EXPECT_EQ(m_Manager->GetStreamCount(), 2u);
    EXPECT_EQ(m_Manager->GetNameSpaceCount(), 2u);
    ExternalFileReference reference = m_Manager->PathIDToFileIdentifier(1);
    EXPECT_EQ(reference.pathName, "Assets/B");
    EXPECT_EQ(reference.type, 0);
    EXPECT_EQ(reference.guid.data[0], 0u);
}

TEST_F(PersistentManagerTest, LoadErrorsOfMissingNewerAndBrokenFiles)
{
    std::string missing = PathOf("missing.assets");
    int index = m_Manager->InsertPathName(missing.c_str(), true);
    m_Manager->Lock();
    StreamNameSpace& stream = m_Manager->LoadStream(index);
    EXPECT_EQ(stream.stream, nullptr);
    EXPECT_EQ(stream.loadError, 0);
    m_Manager->Unlock();
    EXPECT_EQ(Text(m_Manager->GetStreamLoadError(missing.c_str())), "");
    EXPECT_FALSE(m_Manager->IsStreamLoaded(missing.c_str()));

    SerializeByteArray bytes;
    SerializedFileDescription d;
    WriteSerializedFile(d, bytes);
    bytes[11] = 16; // version 16
    std::string newer = WriteFile("newer.assets", bytes);
    EXPECT_EQ(Text(m_Manager->GetStreamLoadError(newer.c_str())),
              "Failed to load '" + newer + "' because its serialized file version is higher than what this version of Velka supports.");
    bytes[11] = 1;
    std::string broken = WriteFile("broken.assets", bytes);
    EXPECT_EQ(Text(m_Manager->GetStreamLoadError(broken.c_str())), "Unknown error occurred while loading '" + broken + "'.");
    EXPECT_FALSE(m_Manager->IsStreamLoaded(broken.c_str()));

    // Fixed on disk, the next load of the index opens it.
    std::string good = OneObjectFile("broken.assets");
    EXPECT_EQ(Text(m_Manager->GetStreamLoadError(good.c_str())), "");
    EXPECT_TRUE(m_Manager->IsStreamLoaded(good.c_str()));
}

// Garbage, an empty file, a header cut short or a folder where a data file
// should be is reported as corrupted, once however often the file is asked
// for, and again after it opened once and broke anew. A missing file says
// nothing.
TEST_F(PersistentManagerTest, UnreadableFilesAreReportedAsCorruptedOnce)
{
    SerializeByteArray whole;
    SerializedFileDescription d;
    AddObject(d, 1, 1);
    WriteSerializedFile(d, whole);
    const std::string corrupted = "' is corrupted! Remove it and launch velka again!\n[";
    struct Case
    {
        const char* name;
        std::string bytes; // "" with folder set: a folder of that name
        bool folder;
    } cases[] = {
        {"garbage.assets", std::string(200, '\x5a'), false},
        {"empty.assets", "", false},
        {"cut.assets", std::string(reinterpret_cast<const char*>(whole.data()), 30), false},
        {"folder.assets", "", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = PathOf(c.name);
        if (c.folder)
            ASSERT_TRUE(std::filesystem::create_directory(path));
        else
            WriteFile(c.name, SerializeByteArray(c.bytes.begin(), c.bytes.end()));
        LogCapture log;
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            EXPECT_EQ(Text(m_Manager->GetStreamLoadError(path.c_str())), "Unknown error occurred while loading '" + path + "'.");
            m_Manager->Lock();
            EXPECT_EQ(m_Manager->GetSerializedFile(path.c_str()), nullptr);
            m_Manager->Unlock();
        }
        const std::string reason = c.folder ? "a folder, not a file]" : "not a readable serialized file]";
        EXPECT_EQ(log.Messages(), std::vector<std::string>{"The file '" + path + corrupted + reason});

        // Mended, it opens; broken again, it is told again.
        log.Clear();
        if (c.folder)
            std::filesystem::remove(path);
        OneObjectFile(c.name);
        EXPECT_EQ(Text(m_Manager->GetStreamLoadError(path.c_str())), "");
        m_Manager->UnloadStream(path.c_str());
        EXPECT_TRUE(log.Messages().empty());
        if (c.folder)
        {
            std::filesystem::remove(path);
            ASSERT_TRUE(std::filesystem::create_directory(path));
        }
        else
            WriteFile(c.name, SerializeByteArray(c.bytes.begin(), c.bytes.end()));
        EXPECT_FALSE(Text(m_Manager->GetStreamLoadError(path.c_str())).empty());
        EXPECT_EQ(log.Messages(), std::vector<std::string>{"The file '" + path + corrupted + reason});
    }

    LogCapture log;
    EXPECT_EQ(Text(m_Manager->GetStreamLoadError(PathOf("missing.assets").c_str())), "");
    EXPECT_TRUE(log.Messages().empty());
}

TEST_F(PersistentManagerTest, CompanionResourceFilesFillTheirSlots)
{
    std::string path = OneObjectFile("level.assets");
    WriteFile("level.assets.resS", SerializeByteArray(16, 7));
    m_Manager->Lock();
    SerializedFile* file = m_Manager->GetSerializedFile(path.c_str());
    m_Manager->Unlock();
    ASSERT_NE(file, nullptr);
    const ResourceImageGroup& images = file->GetResourceImageGroup();
    EXPECT_EQ(images.resourceImages[kStreamingResourceImage], nullptr);
    EXPECT_EQ(images.resourceImages[kGPUDataResourceImage], nullptr);
    ASSERT_NE(images.resourceImages[kResourceImage], nullptr);
    EXPECT_EQ(Text(images.resourceImages[kResourceImage]->GetPath()), path + ".resS");
    EXPECT_EQ(images.resourceImages[kResourceImage]->GetData(), nullptr); // streamed, not loaded
}

TEST_F(PersistentManagerTest, ExternalStreamsStayOpenAndRefuseASecondLoad)
{
    std::string bundle = OneObjectFile("bundle.data");
    std::string plain = OneObjectFile("plain.assets");
    EXPECT_TRUE(m_Manager->LoadExternalStream("archive:/CAB-1", bundle.c_str(), 0));
    EXPECT_TRUE(m_Manager->IsPathRegistered("archive:/CAB-1"));
    EXPECT_FALSE(m_Manager->IsPathRegistered("archive:/cab-1")); // the registry keeps bytes as given
    {
        LogCapture log;
        EXPECT_FALSE(m_Manager->LoadExternalStream("archive:/CAB-1", bundle.c_str(), 0));
        EXPECT_EQ(log.Messages(), std::vector<std::string>{"Tryng to load a stream which is already loaded."});
    }
    EXPECT_FALSE(m_Manager->LoadExternalStream("archive:/none", PathOf("none").c_str(), 0));
    m_Manager->Lock();
    EXPECT_NE(m_Manager->GetSerializedFile(plain.c_str()), nullptr);
    m_Manager->Unlock();

    m_Manager->UnloadNonDirtyStreams();
    EXPECT_TRUE(m_Manager->IsStreamLoaded("archive:/CAB-1"));
    EXPECT_FALSE(m_Manager->IsStreamLoaded(plain.c_str()));

    m_Manager->UnloadStream("archive:/CAB-1");
    EXPECT_FALSE(m_Manager->IsStreamLoaded("archive:/CAB-1"));
    EXPECT_FALSE(m_Manager->IsPathRegistered("archive:/CAB-1"));
}

TEST_F(PersistentManagerTest, FilesWithDestroyedObjectsSurviveUnloadingUnusedFiles)
{
    std::string path = OneObjectFile("dirty.assets");
    int id = m_Manager->GetInstanceIDFromPathAndFileID(path.c_str(), 1);
    ASSERT_NE(m_Manager->ReadObject(id), nullptr);
    m_Manager->MakeObjectUnpersistent(id, kDestroyFromFile);
    m_Manager->UnloadNonDirtyStreams();
    EXPECT_TRUE(m_Manager->IsStreamLoaded(path.c_str()));
}

TEST_F(PersistentManagerTest, UnloadedFilesKeepTheirInstanceIDs)
{
    std::string path = OneObjectFile("reopen.assets");
    int id = m_Manager->GetInstanceIDFromPathAndFileID(path.c_str(), 1);
    m_Manager->Lock();
    ASSERT_NE(m_Manager->GetSerializedFile(path.c_str()), nullptr);
    m_Manager->Unlock();
    m_Manager->UnloadStream(path.c_str());
    EXPECT_FALSE(m_Manager->IsStreamLoaded(path.c_str()));
    EXPECT_EQ(m_Manager->GetInstanceIDFromPathAndFileID(path.c_str(), 1), id);
    Object* object = m_Manager->ReadObject(id);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(static_cast<TestMesh*>(object)->m_Value, 1);
}

TEST_F(PersistentManagerTest, PathRemapsAndBuiltinResources)
{
    m_Manager->InstallBuiltinResourceRemaps("/game/Data");
    EXPECT_EQ(m_Manager->RemapToAbsolutePath("LIBRARY/VELKA DEFAULT RESOURCES"), "/game/Data/Resources/velka default resources");
    EXPECT_EQ(m_Manager->RemapToAbsolutePath("resources/velka_builtin_extra"), "Resources/velka_builtin_extra");
    m_Manager->SetPathRemap("a", "/first");
    m_Manager->SetPathRemap("A", "/second"); // an existing remap stays
    EXPECT_EQ(m_Manager->RemapToAbsolutePath("a"), "/first");
    m_Manager->SetPathRemap("a", "");
    EXPECT_EQ(m_Manager->RemapToAbsolutePath("/abs/a"), "/abs/a");
    EXPECT_NE(m_Manager->RemapToAbsolutePath("a"), "/first");

    const std::pair<const char*, bool> builtin[] = {{"library/velka default resources", true},
                                                    {"Library/Velka Editor Resources", true},
                                                    {"library/velka default resources ", false},
                                                    {"Resources/velka_builtin_extra", false}};
    for (auto c : builtin)
        EXPECT_EQ(PersistentManager::IsBuiltinResourcesFile(c.first), c.second) << c.first;
}

TEST_F(PersistentManagerTest, BuiltinResourceFileObjectsAreHidden)
{
    std::string path = OneObjectFile("builtin");
    m_Manager->SetPathRemap("library/velka default resources", path.c_str());
    int id = m_Manager->GetInstanceIDFromPathAndFileID("Library/velka default resources", 1);
    Object* object = m_Manager->ReadObject(id);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetHideFlags(), 63);
}
