/*
 * Gives file tests a ready object model and a quick way to put objects into a file description.
 * SetUp registers the classes, with FileTestObject standing in for those in FILE_TEST_CLASSES, and
 * creates the folder; AddObject then builds an object, serializes it into the description and
 * frees it. When a test reads such a file, the same Transfer runs in the other direction, and the
 * overrides note the instance IDs in a global journal that SetUp clears.
 */
#pragma once
// Shared by the serialized-file, remapper, persistent-manager and loading
// tests: the whole class table registered, with a few classes backed by test
// objects that have serialized fields and record their wake-ups, and a
// temporary folder for the fixture files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Files/FileSystem.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"
#include "Runtime/Serialize/Fixtures/FixtureClass.h"
#include "Runtime/Serialize/Fixtures/SerializedFileWriter.h"
#include "Runtime/Serialize/TestSupport/ObjectTestSupport.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TemporaryFolder.h"

// What every file test object did, in order (instance IDs).
struct FileTestJournal
{
    std::vector<int> awake, awakeThreaded, reads;
    // Runs parallel to awake: AwakeFromLoad appends to both, so entry i is the mode of awake[i].
    std::vector<int> awakeModes;
    void Clear() { *this = FileTestJournal(); }
};
// Inline, so all test sources that include this header share one journal.
inline FileTestJournal g_FileTestJournal;

// A class of the table with three fields and a reference.
// The stored fields every file test class has, reachable from any of them.
struct FileTestFields
{
    SInt32 m_Value = 0;
    std::vector<SInt32> m_Numbers;
    PPtr<Object> m_Reference;
};

// One template covers all the test classes; the class ID picks the name in the class table, so it
// must be an ID the table has. The fields sit in a base that is not a template, so code can reach
// them without knowing the ID.
template<int kClassID>
class FileTestObject : public FixtureClass<FileTestObject<kClassID>>, public FileTestFields
{
public:
    FileTestObject(MemLabelId label, ObjectCreationMode mode) : FixtureClass<FileTestObject<kClassID>>(label, mode) {}
    ClassIDType GetClassIDVirtualInternal() const override { return ClassIDType(kClassID); }
    static const char* GetTypeString() { return FindClassTableEntry(kClassID)->name; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Writing runs through here too, for example in AddObject, and must not be counted as a
        // read.
        if (transfer.IsReading())
            g_FileTestJournal.reads.push_back(this->GetInstanceID());
        TRANSFER(m_Value);
        TRANSFER(m_Numbers);
        TRANSFER(m_Reference);
    }
    void Reset() override
    {
        m_Value = 0;
        m_Numbers.clear();
        m_Reference = PPtr<Object>();
    }
    void AwakeFromLoad(AwakeFromLoadMode mode) override
    {
        g_FileTestJournal.awake.push_back(this->GetInstanceID());
        g_FileTestJournal.awakeModes.push_back(int(mode));
    }
    void AwakeFromLoadThreaded() override { g_FileTestJournal.awakeThreaded.push_back(this->GetInstanceID()); }
};

// The classes the tests load from files.
#define FILE_TEST_CLASSES(X) X(4) X(20) X(43) X(114) X(115) X(240) X(11)

// Expands the list into a chain of comparisons. RegisterFileTestClassTable uses it to leave these
// classes out of its first pass, so that none is registered twice.
constexpr bool IsFileTestClass(int classID)
{
#define FILE_TEST_CLASS_CASE(id) \
    if (classID == id)           \
        return true;
    FILE_TEST_CLASSES(FILE_TEST_CLASS_CASE)
#undef FILE_TEST_CLASS_CASE
    return false;
}

template<int kClassID>
void RegisterFileTestClass()
{
    const ClassTableEntry* entry = FindClassTableEntry(kClassID);
    // The base class has to be known before a class can be registered on top of it. It may already
    // be there, so it is added only if its type information is missing.
    if (Object::ClassIDToRTTI(entry->baseClassID) == nullptr)
        RegisterTableClass(entry->baseClassID);
    Object::RegisterClass(ClassIDType(kClassID), entry->baseClassID, entry->name, int(sizeof(FileTestObject<kClassID>)),
                          &FileTestObject<kClassID>::Produce, false, (entry->flags & kClassSealed) != 0);
}

inline void RegisterFileTestClassTable()
{
// The class list is included with this macro defined, so each of its entries becomes one
// registration. Classes with a test object are skipped here and registered after it with their own
// function.
#define VELKA_CLASS(id, Name, baseID, flags) \
    if (!IsFileTestClass(id))                \
        RegisterInitializeClassCallback(id, &RegisterTableClassThunk<id>, nullptr, nullptr, nullptr);
#include "Runtime/Serialize/BaseClasses/ClassIDList.h"
#undef VELKA_CLASS
#define REGISTER_FILE_TEST_CLASS(id) RegisterInitializeClassCallback(id, &RegisterFileTestClass<id>, nullptr, nullptr, nullptr);
    FILE_TEST_CLASSES(REGISTER_FILE_TEST_CLASS)
#undef REGISTER_FILE_TEST_CLASS
}

using TestMesh = FileTestObject<43>;

class SerializedFileTestBase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartObjectModel({&RegisterFileTestClassTable});
        g_FileTestJournal.Clear();
        // Remembers whether this fixture made the file system, so that TearDown destroys only one
        // it created itself.
        m_CreatedFileSystem = GetFileSystem() == nullptr;
        if (m_CreatedFileSystem)
            CreateFileSystem();
        m_Temporary = std::make_unique<TemporaryFolder>("velka-serfile");
        ASSERT_TRUE(m_Temporary->IsValid());
        m_Folder = m_Temporary->Path().string();
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp: objects first, then the folder, and the file
        // system last.
        ResetObjectModel();
        m_Temporary.reset();
        if (m_CreatedFileSystem)
            DestroyFileSystem();
    }

    std::string PathOf(const std::string& name) const { return m_Folder + "/" + name; }
    std::string WriteFile(const std::string& name, const SerializeByteArray& bytes) const
    {
        std::string path = PathOf(name);
        // EXPECT and not ASSERT, because a failing ASSERT returns without a value and so cannot be
        // used in a function that returns one.
        EXPECT_TRUE(WriteBytesToFile(path.c_str(), bytes));
        return path;
    }

    // A test object of the class that is not in the object map.
    template<int kClassID = 43>
    static FileTestObject<kClassID>* MakeLoose(SInt32 value, std::vector<SInt32> numbers = {}, int reference = 0)
    {
        auto* object =
            static_cast<FileTestObject<kClassID>*>(FileTestObject<kClassID>::Produce(kMemBaseObject, kObjectCreationDeferredRegistration));
        Object::CalculateCachedClassID(object);
        object->m_Value = value;
        object->m_Numbers = std::move(numbers);
        object->m_Reference = PPtr<Object>(reference);
        return object;
    }
    // Whoever calls MakeLoose owns the object and has to hand it back here.
    static void FreeLoose(Object* object) { DeleteObjectUnlocked(object); }

    // Adds an object of the class with these field values.
    template<int kClassID = 43>
    static void AddObject(SerializedFileDescription& d, SInt64 localID, SInt32 value, std::vector<SInt32> numbers = {}, int reference = 0)
    {
        // The object lives only long enough to be serialized. Tests that need an unusual entry
        // change d.objects.back() right after this call.
        FileTestObject<kClassID>* object = MakeLoose<kClassID>(value, std::move(numbers), reference);
        AddObjectToDescription(d, *object, localID);
        FreeLoose(object);
    }

    std::unique_ptr<TemporaryFolder> m_Temporary;
    std::string m_Folder;
    bool m_CreatedFileSystem = false;
};
