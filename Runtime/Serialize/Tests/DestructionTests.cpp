#include <string>

#include "Runtime/Serialize/SerializeHooks.h"
#include "Runtime/Serialize/TestSupport/ObjectTestSupport.h"
#include "TestSupport/HookOverride.h"

namespace
{
std::vector<std::string> s_Steps;

std::string Describe(const char* step, int instanceID, Object* object)
{
    const bool inMap = Object::IDToPointer(instanceID) == object && object != nullptr;
    return std::string(step) + " id=" + std::to_string(instanceID) + (inMap ? " mapped" : " unmapped");
}

// Reports every destruction step it can observe.
class WatchedObject : public Object
{
public:
    WatchedObject(MemLabelId label, ObjectCreationMode mode) : Object(label, mode) {}
    ~WatchedObject() override { s_Steps.push_back("destructor id=" + std::to_string(GetInstanceID())); }
    void MainThreadCleanup() override { s_Steps.push_back(Describe("cleanup", GetInstanceID(), this)); }
    ClassIDType GetClassIDVirtualInternal() const override { return CLASS_ID(GameObject); }
    static Object* Create()
    {
        void* memory = operator new(sizeof(WatchedObject), kMemBaseObject, false, 16, __FILE__, __LINE__);
        return Object::AllocateAndAssignInstanceID(new (memory) WatchedObject(kMemBaseObject, kObjectCreationLocked));
    }
};

void OnEvent(void* userData, Object* sender, int code)
{
    s_Steps.push_back(std::string(static_cast<const char*>(userData)) + " code=" + std::to_string(code) + " " +
                      Describe("", sender->GetInstanceID(), sender).substr(1));
}

Object* s_Destroying = nullptr;
void RecordDestroyedCallback(int instanceID) { s_Steps.push_back(Describe("destroyed-callback", instanceID, s_Destroying)); }

class DestructionTest : public ObjectModelTest
{
protected:
    void SetUp() override
    {
        ObjectModelTest::SetUp();
        s_Steps.clear();
    }
    void TearDown() override
    {
        m_Hooks.Restore();
        ObjectModelTest::TearDown();
    }
    FakePersistentManager manager;
    HookOverride<&GetSerializeHooks, &SetSerializeHooks> m_Hooks;
};
}

TEST_F(DestructionTest, PreparationRunsItsStepsInOrder)
{
    FakeScriptingBridge bridge;
    FakeScriptingBridge::Wrapper wrapper;
    Object* object = WatchedObject::Create();
    const int id = object->GetInstanceID();
    object->SetCachedScriptingObject(FakeScriptingBridge::AsMono(wrapper));
    wrapper.instanceID = id;
    object->AddEvent(&OnEvent, const_cast<char*>("first"));
    object->AddEvent(&OnEvent, const_cast<char*>("second"));
    m_Hooks.Edit([](SerializeHooks& hooks) { hooks.objectDestroyed = &RecordDestroyedCallback; });
    s_Destroying = object;

    DestroySingleObject(object);

    const std::string idText = std::to_string(id);
    EXPECT_EQ(s_Steps, (std::vector<std::string>{
                           "second code=2 id=" + idText + " mapped",
                           "first code=2 id=" + idText + " mapped",
                           "destroyed-callback id=" + idText + " unmapped",
                           "cleanup id=" + idText + " unmapped",
                           "destructor id=0",
                       }));
    // The wrapper no longer points at the object and its handle is gone.
    EXPECT_EQ(bridge.calls, (std::vector<std::string>{"instanceID", "cachedPtr", "free"}));
    EXPECT_EQ(wrapper.instanceID, 0);
    EXPECT_EQ(wrapper.cachedPtr, nullptr);
    EXPECT_EQ(bridge.LiveStrongHandles(), 0);
    EXPECT_EQ(Object::IDToPointer(id), nullptr);
    EXPECT_TRUE(manager.unpersisted.empty()); // not persistent
}

TEST_F(DestructionTest, PreparedObjectCanBeFreedLater)
{
    Object* object = WatchedObject::Create();
    object->AddEvent(&OnEvent, const_cast<char*>("listener"));
    const int id = object->GetInstanceID();
    PrepareObjectForDeletion(object);
    EXPECT_EQ(object->GetInstanceID(), 0);
    EXPECT_FALSE(object->HasEvent(&OnEvent, const_cast<char*>("listener")));
    EXPECT_EQ(Object::IDToPointer(id), nullptr);
    s_Steps.clear();
    DestroyAndFreeObject(object);
    EXPECT_EQ(s_Steps, (std::vector<std::string>{"destructor id=0"}));
}

TEST_F(DestructionTest, PersistentManagerIsToldFirst)
{
    Object* persistent = Object::Produce(43, 30, kMemBaseObject, kObjectCreationLocked);
    ObjectTestAccess::SetIsPersistent(*persistent, true);
    Object* plain = Make(43);
    ASSERT_NE(Object::Produce(43, 32, kMemBaseObject, kObjectCreationLocked), nullptr);

    DestroySingleObject(persistent);
    DestroySingleObject(plain);
    DestroyObjectByInstanceID(32);
    DestroyObjectByInstanceID(34); // nothing live: only the manager hears of it
    DestroySingleObject(nullptr);
    DeleteObjectLocked(nullptr);
    DeleteObjectUnlocked(nullptr);

    EXPECT_EQ(manager.unpersisted,
              (std::vector<std::pair<int, UnpersistMode>>{{30, kDestroyFromFile}, {32, kDontDestroyFromFile}, {34, kDontDestroyFromFile}}));
    EXPECT_EQ(Object::IDToPointer(30), nullptr);
    EXPECT_EQ(Object::IDToPointer(32), nullptr);
    EXPECT_EQ(Object::GetLoadedObjectCount(), 0);
}

TEST_F(DestructionTest, LockedAndUnlockedDeletion)
{
    Object* a = Make(1);
    Object* b = Make(1);
    const int idA = a->GetInstanceID(), idB = b->GetInstanceID();
    DeleteObjectLocked(a);
    LockObjectCreation();
    DeleteObjectUnlocked(b);
    UnlockObjectCreation();
    EXPECT_EQ(Object::IDToPointer(idA), nullptr);
    EXPECT_EQ(Object::IDToPointer(idB), nullptr);
    EXPECT_TRUE(manager.unpersisted.empty());
}

TEST(DestructionFlags, ImmediateDestructionRefusal)
{
    EXPECT_FALSE(GetDisableImmediateDestruction());
    SetDisableImmediateDestruction(true);
    EXPECT_TRUE(GetDisableImmediateDestruction());
    SetDisableImmediateDestruction(false);
    EXPECT_FALSE(GetDisableImmediateDestruction());
}

TEST_F(DestructionTest, StrongAndWeakScriptingHandles)
{
    FakeScriptingBridge bridge;
    FakeScriptingBridge::Wrapper wrapper;
    Object* object = Make(1);
    MonoObject* mono = FakeScriptingBridge::AsMono(wrapper);

    object->SetCachedScriptingObject(mono);
    EXPECT_EQ(object->GetCachedScriptingObject(), mono);
    EXPECT_NE(object->GetGCHandle(), 0u);
    EXPECT_EQ(bridge.LiveStrongHandles(), 1);

    object->SetupWeakHandle();
    EXPECT_EQ(object->GetCachedScriptingObject(), nullptr);
    ASSERT_NE(object->GetGCHandle(), 0u);
    EXPECT_TRUE(bridge.handles.at(object->GetGCHandle() - 1).weak);
    EXPECT_EQ(bridge.LiveStrongHandles(), 0);

    // Still referenced elsewhere: reverting restores a strong handle.
    EXPECT_TRUE(object->RevertWeakHandle());
    EXPECT_EQ(object->GetCachedScriptingObject(), mono);
    EXPECT_EQ(bridge.LiveStrongHandles(), 1);
    EXPECT_FALSE(bridge.handles.at(object->GetGCHandle() - 1).weak);

    // Collected while weak: reverting reports it and leaves no link.
    object->SetupWeakHandle();
    wrapper.collected = true;
    EXPECT_FALSE(object->RevertWeakHandle());
    EXPECT_EQ(object->GetGCHandle(), 0u);
    EXPECT_EQ(object->GetCachedScriptingObject(), nullptr);
    EXPECT_FALSE(object->RevertWeakHandle());
    for (const FakeScriptingBridge::Handle& h : bridge.handles)
        EXPECT_TRUE(h.freed);
}

TEST_F(DestructionTest, NoBridgeMeansNoManagedObject)
{
    ASSERT_EQ(GetIScriptingBridge(), nullptr);
    FakeScriptingBridge::Wrapper wrapper;
    Object* object = Make(1);
    object->SetCachedScriptingObject(FakeScriptingBridge::AsMono(wrapper));
    EXPECT_EQ(object->GetCachedScriptingObject(), nullptr);
    EXPECT_EQ(object->GetGCHandle(), 0u);
    object->SetupWeakHandle();
    EXPECT_FALSE(object->RevertWeakHandle());
}
