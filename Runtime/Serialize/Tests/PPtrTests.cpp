#include "Runtime/Serialize/BaseClasses/EditorExtension.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"
#include "Runtime/Serialize/TestSupport/ObjectTestSupport.h"

namespace
{
// Typed views onto table classes, as the real classes will be.
class TextureView : public Object
{
public:
    TextureView() : Object(kMemBaseObject, kObjectCreationLocked) {}
    static constexpr ClassIDType GetClassIDStatic() { return CLASS_ID(Texture); }
    static const char* GetPPtrTypeString() { return "PPtr<Texture>"; }
};

// A real TextureView reporting one of the texture class IDs.
template<int kClassID>
class TextureObject : public TextureView
{
public:
    ClassIDType GetClassIDVirtualInternal() const override { return ClassIDType(kClassID); }
};

// Builds T with the labelled allocation the object model frees with.
template<class T, class... Args>
Object* MakeRegistered(Args... args)
{
    void* memory = operator new(sizeof(T), kMemBaseObject, false, 16, __FILE__, __LINE__);
    return Object::AllocateAndAssignInstanceID(new (memory) T(args...));
}

// Records how PPtr hands its ID to a transfer and rewrites it.
struct RecordingTransfer
{
    std::vector<int> seen;
    int replacement = 0;
    void TransferPPtr(int& instanceID)
    {
        seen.push_back(instanceID);
        instanceID = replacement;
    }
};

class PPtrTest : public ObjectModelTest
{
protected:
    FakePersistentManager manager;
};
}

TEST_F(PPtrTest, NullAndRunTimeIDsNeverAskThePersistentManager)
{
    EXPECT_EQ(static_cast<Object*>(PPtr<Object>()), nullptr);
    EXPECT_EQ(static_cast<Object*>(PPtr<Object>(0)), nullptr);
    EXPECT_EQ(static_cast<Object*>(PPtr<Object>(-40)), nullptr);
    Object* object = Make(1);
    EXPECT_EQ(static_cast<Object*>(PPtr<Object>(object->GetInstanceID())), object);
    EXPECT_EQ(ReadObjectFromPersistentManager(0), nullptr);
    EXPECT_EQ(ReadObjectFromPersistentManager(-40), nullptr);
    EXPECT_TRUE(manager.reads.empty());
}

TEST_F(PPtrTest, PositiveIDsMissingFromTheMapAreReadOnDemand)
{
    Object* inFile = Object::Produce(43, 50, kMemBaseObject, kObjectCreationDeferredRegistration);
    manager.files.push_back({50, inFile});
    EXPECT_EQ(static_cast<Object*>(PPtr<Object>(50)), inFile);
    EXPECT_EQ(static_cast<Object*>(PPtr<Object>(52)), nullptr);
    EXPECT_EQ(manager.reads, (std::vector<int>{50, 52}));

    // Once in the map, no further read is asked for.
    Object::RegisterInstanceID(inFile);
    EXPECT_EQ(static_cast<Object*>(PPtr<Object>(50)), inFile);
    EXPECT_EQ(manager.reads.size(), 2u);
}

TEST(PPtrNoManager, PositiveIDsAreNotLoadable)
{
    ASSERT_EQ(GetIPersistentManager(), nullptr);
    EXPECT_EQ(ReadObjectFromPersistentManager(50), nullptr);
    EXPECT_FALSE(IsObjectLoadedOrLoadable(50));
    LocalSerializedObjectIdentifier identifier;
    identifier.localSerializedFileIndex = 3;
    identifier.localIdentifierInFile = 77;
    InstanceIDToLocalSerializedObjectIdentifier(50, identifier);
    EXPECT_EQ(identifier.localSerializedFileIndex, 0);
    EXPECT_EQ(identifier.localIdentifierInFile, 0);
    int id = 9;
    identifier.localIdentifierInFile = 77;
    LocalSerializedObjectIdentifierToInstanceID(identifier, id);
    EXPECT_EQ(id, 0);
}

TEST_F(PPtrTest, TypedDereferenceChecksTheClass)
{
    Object* texture = MakeRegistered<TextureObject<28>>();
    Object* cubemap = MakeRegistered<TextureObject<89>>();
    Object* mesh = Make(43);
    Object* loadedMesh = Object::Produce(43, 70, kMemBaseObject, kObjectCreationDeferredRegistration);
    manager.files.push_back({70, loadedMesh});

    struct Case
    {
        Object* object;
        int id;
        bool matches;
    };
    const Case cases[] = {
        {texture, texture->GetInstanceID(), true},
        {cubemap, cubemap->GetInstanceID(), true},
        {mesh, mesh->GetInstanceID(), false},
        {loadedMesh, 70, false}, // also checked after an on-demand read
    };
    for (const Case& c : cases)
    {
        PPtr<TextureView> typed(c.id);
        EXPECT_EQ(static_cast<TextureView*>(typed), c.matches ? static_cast<TextureView*>(c.object) : nullptr) << c.id;
        EXPECT_EQ(typed.operator->(), static_cast<TextureView*>(typed));
        // The untyped view still finds everything.
        EXPECT_EQ(static_cast<Object*>(PPtr<Object>(c.id)), c.object);
    }
    DestroyAndFreeObject(loadedMesh);
}

TEST_F(PPtrTest, GeneratedClassStatics)
{
    EXPECT_STREQ(PPtr<EditorExtension>::GetTypeString(), "PPtr<EditorExtension>");
    EXPECT_STREQ(PPtr<Object>::GetTypeString(), "PPtr<Object>");
    Object* gameManager = Make(11); // AudioManager: not an EditorExtension
    Object* extension = MakeRegistered<EditorExtension>(kMemBaseObject, kObjectCreationLocked);
    EXPECT_EQ(static_cast<EditorExtension*>(PPtr<EditorExtension>(gameManager->GetInstanceID())), nullptr);
    EXPECT_EQ(static_cast<Object*>(static_cast<EditorExtension*>(PPtr<EditorExtension>(extension->GetInstanceID()))), extension);
}

TEST_F(PPtrTest, AssignmentComparisonAndTransfer)
{
    Object* object = Make(1);
    PPtr<Object> a(object);
    EXPECT_EQ(a.GetInstanceID(), object->GetInstanceID());
    PPtr<Object> b;
    EXPECT_TRUE(b.IsNull());
    EXPECT_NE(a, b);
    b = object;
    EXPECT_EQ(a, b);
    b = static_cast<const Object*>(nullptr);
    EXPECT_TRUE(b.IsNull());

    RecordingTransfer transfer;
    transfer.replacement = 1234;
    a.Transfer(transfer);
    EXPECT_EQ(transfer.seen, (std::vector<int>{object->GetInstanceID()}));
    EXPECT_EQ(a.GetInstanceID(), 1234);
}

TEST_F(PPtrTest, ThreadedAndPartiallyLoadedLookups)
{
    Object* live = Make(1);
    Object* queued = Object::Produce(43, 90, kMemBaseObject, kObjectCreationDeferredRegistration);
    Object* inFile = Object::Produce(43, 92, kMemBaseObject, kObjectCreationDeferredRegistration);
    manager.queued.push_back({90, queued});
    manager.files.push_back({92, inFile});

    EXPECT_EQ(InstanceIDToObject(0, true), nullptr);
    EXPECT_EQ(InstanceIDToObject(92, true), inFile);
    EXPECT_EQ(manager.threadedReads, (std::vector<int>{92}));
    EXPECT_EQ(InstanceIDToObject(92, false), inFile);
    EXPECT_EQ(manager.reads, (std::vector<int>{92}));

    EXPECT_EQ(InstanceIDToObjectPartiallyLoadedThreadSafe(live->GetInstanceID(), true), live);
    EXPECT_TRUE(manager.queueLookups.empty());
    EXPECT_EQ(InstanceIDToObjectPartiallyLoadedThreadSafe(90, true), queued);
    EXPECT_EQ(InstanceIDToObjectPartiallyLoadedThreadSafe(92, true), nullptr);  // not read yet
    EXPECT_EQ(InstanceIDToObjectPartiallyLoadedThreadSafe(90, false), nullptr); // the plain dereference
    DestroyAndFreeObject(queued);
    DestroyAndFreeObject(inFile);
}

TEST_F(PPtrTest, LoadedOrLoadable)
{
    Object* live = Make(1);
    Object* inFile = Object::Produce(43, 94, kMemBaseObject, kObjectCreationDeferredRegistration);
    manager.files.push_back({94, inFile});
    EXPECT_TRUE(IsObjectLoadedOrLoadable(live->GetInstanceID()));
    EXPECT_TRUE(IsObjectLoadedOrLoadable(94));
    EXPECT_FALSE(IsObjectLoadedOrLoadable(96));
    EXPECT_FALSE(IsObjectLoadedOrLoadable(0));
    DestroyAndFreeObject(inFile);
}

TEST_F(PPtrTest, IdentifierConversionsGoThroughTheRemapper)
{
    LocalSerializedObjectIdentifier identifier;
    InstanceIDToLocalSerializedObjectIdentifier(6, identifier);
    EXPECT_EQ(identifier.localSerializedFileIndex, 1);
    EXPECT_EQ(identifier.localIdentifierInFile, 6000);
    InstanceIDToLocalSerializedObjectIdentifier(0, identifier);
    EXPECT_EQ(identifier.localSerializedFileIndex, 0);
    EXPECT_EQ(identifier.localIdentifierInFile, 0);

    int id = -1;
    identifier.localSerializedFileIndex = 1;
    identifier.localIdentifierInFile = 8000;
    LocalSerializedObjectIdentifierToInstanceID(identifier, id);
    EXPECT_EQ(id, 8);
    identifier.localIdentifierInFile = 0; // no object, without asking
    LocalSerializedObjectIdentifierToInstanceID(identifier, id);
    EXPECT_EQ(id, 0);
    EXPECT_EQ(manager.identifierLookups, (std::vector<int64_t>{8000}));
}
