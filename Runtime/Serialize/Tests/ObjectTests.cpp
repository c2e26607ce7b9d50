#include "Runtime/Serialize/BaseClasses/EditorExtension.h"
#include "Runtime/Serialize/TestSupport/ObjectTestSupport.h"

namespace
{
// Stands in for a class that keeps the object's virtual defaults.
class PlainObject : public Object
{
public:
    explicit PlainObject(MemLabelId label) : Object(label, kObjectCreationLocked) {}
};
}

TEST(ObjectFlags, ConstructorKeepsLowLabelBitsAndClearsTheRest)
{
    PlainObject object(MemLabelId::FromValue(0x1234 | 0xFFF000u));
    EXPECT_EQ(object.GetMemoryLabel().identifier, 0x234u);
    EXPECT_EQ(ObjectTestAccess::Bits(object) & 0x1FF000u, 0u);
    EXPECT_EQ(object.GetInstanceID(), 0);
    EXPECT_FALSE(object.IsInstanceIDCreated());
    EXPECT_EQ(object.GetGCHandle(), 0u);
    EXPECT_EQ(object.GetCachedScriptingObject(), nullptr);
    EXPECT_FALSE(object.IsPersistent());
}

TEST(ObjectFlags, FieldsStayInTheirBits)
{
    PlainObject object(kMemBaseObject);
    object.SetTemporaryFlags(3); // only the lowest bit is stored
    EXPECT_EQ(object.GetTemporaryFlags(), 1);
    object.SetHideFlags(0xFF);
    EXPECT_EQ(object.GetHideFlags(), 0x3F);
    object.SetHideFlagsObjectOnly(0x05);
    EXPECT_EQ(object.GetHideFlags(), 0x05);
    ObjectTestAccess::SetIsPersistent(object, true);
    EXPECT_TRUE(object.IsPersistent());
    Object::CalculateCachedClassID(&object);
    // Every field kept its value through the writes of the others.
    EXPECT_EQ(object.GetMemoryLabelIdentifier(), MemLabelIdentifier::kMemBaseObject);
    EXPECT_EQ(object.GetTemporaryFlags(), 1);
    EXPECT_EQ(object.GetHideFlags(), 0x05);
    EXPECT_EQ(object.GetClassID(), CLASS_ID(Object));
    ObjectTestAccess::SetIsPersistent(object, false);
    object.SetTemporaryFlags(0);
    EXPECT_FALSE(object.IsPersistent());
    EXPECT_EQ(ObjectTestAccess::Bits(object), uint32_t(MemLabelIdentifier::kMemBaseObject) | (0x05u << 14));
}

TEST(ObjectFlags, HideFlagTests)
{
    struct Case
    {
        int stored;
        int mask;
        bool all;
        bool any;
    };
    const Case cases[] = {
        {0x05, 0x05, true, true},   {0x05, 0x04, true, true}, {0x05, 0x06, false, true},
        {0x05, 0x02, false, false}, {0x05, 0x45, true, true}, // the mask is taken modulo 64
        {0x00, 0x00, true, false},
    };
    PlainObject object(kMemBaseObject);
    for (const Case& c : cases)
    {
        object.SetHideFlags(c.stored);
        EXPECT_EQ(object.TestHideFlag(c.mask), c.all) << c.stored << " " << c.mask;
        EXPECT_EQ(object.TestHideFlagAny(c.mask), c.any) << c.stored << " " << c.mask;
    }
}

TEST(ObjectFlags, CachedClassIDHoldsElevenBits)
{
    TableTestObject<320> object(kMemBaseObject, kObjectCreationLocked);
    object.SetHideFlags(0x3F);
    Object::CalculateCachedClassID(&object);
    EXPECT_EQ(object.GetClassID(), CLASS_ID(DirectorPlayer));
    EXPECT_EQ(object.GetHideFlags(), 0x3F);
}

TEST(ObjectDefaults, VirtualOperationsAnswerNeutrally)
{
    PlainObject object(kMemBaseObject);
    EXPECT_STREQ(object.GetName(), "");
    object.SetName("ignored");
    EXPECT_STREQ(object.GetName(), "");
    EXPECT_FALSE(object.ShouldIgnoreInGarbageDependencyTracking());
    EXPECT_EQ(object.GetRuntimeMemorySize(), 0);
    EXPECT_EQ(object.GetClassIDVirtualInternal(), CLASS_ID(Object));
    EXPECT_FALSE(object.GetNeedsPerObjectTypeTree());
}

TEST(ObjectStatics, GeneratedPerClass)
{
    EXPECT_EQ(Object::GetClassIDStatic(), 0);
    EXPECT_STREQ(Object::GetClassStringStatic(), "Object");
    EXPECT_STREQ(Object::GetPPtrTypeString(), "PPtr<Object>");
    EXPECT_TRUE(Object::IsAbstract());
    EXPECT_FALSE(Object::IsSealedClass());

    EXPECT_EQ(EditorExtension::GetClassIDStatic(), 18);
    EXPECT_STREQ(EditorExtension::GetClassStringStatic(), "EditorExtension");
    EXPECT_STREQ(EditorExtension::GetTypeString(), "EditorExtension");
    EXPECT_STREQ(EditorExtension::GetPPtrTypeString(), "PPtr<EditorExtension>");
    EXPECT_FALSE(EditorExtension::IsAbstract());
    EXPECT_FALSE(EditorExtension::IsSealedClass());
}

TEST_F(ObjectModelTest, GeneratedRegistrationRegistersTheBaseFirst)
{
    StartObjectModel({&RegisterClass_EditorExtension});

    Object::RTTI* rtti = Object::ClassIDToRTTI(18);
    ASSERT_NE(rtti, nullptr);
    ASSERT_NE(rtti->base, nullptr);
    EXPECT_EQ(rtti->base, Object::ClassIDToRTTI(0));
    EXPECT_EQ(rtti->base->base, nullptr);
    EXPECT_EQ(rtti->size, int(sizeof(EditorExtension)));
    EXPECT_STREQ(rtti->className, "EditorExtension");

    Object* object = Object::Produce(18, 0, kMemBaseObject, kObjectCreationLocked);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetClassID(), CLASS_ID(EditorExtension));
    EXPECT_TRUE(object->IsDerivedFrom(0));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(object) % 16, 0u);
    EXPECT_EQ(Object::IDToPointer(object->GetInstanceID()), object);
    DestroySingleObject(object);
}

namespace
{
// Classes named as in the class table, built with the generated statics.
class GameManager : public Object
{
    REGISTER_DERIVED_CLASS(GameManager, Object)
public:
    GameManager(MemLabelId label, ObjectCreationMode mode) : Object(label, mode) {}
    virtual void Tick() = 0;
};

class TimeManager;
class GlobalGameManager : public GameManager
{
    REGISTER_DERIVED_CLASS(GlobalGameManager, GameManager)
public:
    GlobalGameManager(MemLabelId label, ObjectCreationMode mode) : GameManager(label, mode) {}
};

class TimeManager : public GlobalGameManager
{
    REGISTER_DERIVED_CLASS(TimeManager, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    TimeManager(MemLabelId label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}
    void Tick() override {}
};

int s_TimeManagerInits = 0;
void InitTimeManager() { ++s_TimeManagerInits; }

IMPLEMENT_REGISTER_CLASS(GameManager)
IMPLEMENT_REGISTER_CLASS(GlobalGameManager)
IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(TimeManager, &InitTimeManager, nullptr, nullptr)

// Counts the redirects per transfer kind; the kinds stay incomplete here.
template<class Kind>
int& TransferCount()
{
    static int count = 0;
    return count;
}
}

template<class TransferFunction>
void TimeManager::Transfer(TransferFunction&)
{
    ++TransferCount<TransferFunction>();
}
IMPLEMENT_OBJECT_SERIALIZE(TimeManager)

TEST_F(ObjectModelTest, GeneratedStaticsOfAbstractAndConcreteClasses)
{
    s_TimeManagerInits = 0;
    StartObjectModel({&RegisterClass_GameManager, &RegisterClass_GlobalGameManager, &RegisterClass_TimeManager});
    Object::CallInitializeClass();
    EXPECT_EQ(s_TimeManagerInits, 1);

    EXPECT_TRUE(GameManager::IsAbstract());
    EXPECT_TRUE(GlobalGameManager::IsAbstract());
    EXPECT_FALSE(TimeManager::IsAbstract());
    EXPECT_EQ(GameManager::PRODUCE(kMemBaseObject, kObjectCreationLocked), nullptr);
    EXPECT_STREQ(TimeManager::GetPPtrTypeString(), "PPtr<TimeManager>");

    // TimeManager (5) registers first and brings in its bases, down to Object.
    for (int id : {0, 9, 6, 5})
        EXPECT_NE(Object::ClassIDToRTTI(id), nullptr) << id;
    EXPECT_TRUE(Object::ClassIDToRTTI(9)->isAbstract);
    EXPECT_NE(Object::ClassIDToRTTI(9)->factory, nullptr);
    EXPECT_TRUE(Object::IsDerivedFromClassID(5, 9));

    Object* first = Object::Produce(5, 0, kMemBaseObject, kObjectCreationLocked);
    EXPECT_EQ(Object::Produce(9, 0, kMemBaseObject, kObjectCreationLocked), nullptr);
    Object* second = Object::Produce(5, 0, kMemBaseObject, kObjectCreationLocked);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(second->GetInstanceID(), first->GetInstanceID() - 2);
    EXPECT_STREQ(first->GetClassName(), "TimeManager");
}

TEST_F(ObjectModelTest, SerializeMacrosRedirectEachKindToTransfer)
{
    StartObjectModel({&RegisterClass_TimeManager});
    Object* object = Object::Produce(5, 0, kMemBaseObject, kObjectCreationLocked);
    ASSERT_NE(object, nullptr);
    // The counts live as long as the process; this test counts from zero.
    TransferCount<StreamedBinaryWrite<true>>() = 0;
    TransferCount<SafeBinaryRead>() = 0;
    TransferCount<StreamedBinaryRead<true>>() = 0;
    TransferCount<ProxyTransfer>() = 0;
    TransferCount<RemapPPtrTransfer>() = 0;
    TransferCount<StreamedBinaryRead<false>>() = 0;
    TransferCount<StreamedBinaryWrite<false>>() = 0;
    // The redirects only pass the reference on; nothing reads through it.
    alignas(16) char stand[64] = {};
    object->VirtualRedirectTransfer(reinterpret_cast<StreamedBinaryWrite<true>&>(stand));
    object->VirtualRedirectTransfer(reinterpret_cast<SafeBinaryRead&>(stand));
    object->VirtualRedirectTransfer(reinterpret_cast<StreamedBinaryRead<true>&>(stand));
    object->VirtualRedirectTransfer(reinterpret_cast<ProxyTransfer&>(stand));
    object->VirtualRedirectTransfer(reinterpret_cast<RemapPPtrTransfer&>(stand));
    object->VirtualRedirectTransfer(reinterpret_cast<StreamedBinaryRead<false>&>(stand));
    object->VirtualRedirectTransfer(reinterpret_cast<StreamedBinaryRead<false>&>(stand));
    EXPECT_EQ(TransferCount<StreamedBinaryWrite<true>>(), 1);
    EXPECT_EQ(TransferCount<SafeBinaryRead>(), 1);
    EXPECT_EQ(TransferCount<StreamedBinaryRead<true>>(), 1);
    EXPECT_EQ(TransferCount<ProxyTransfer>(), 1);
    EXPECT_EQ(TransferCount<RemapPPtrTransfer>(), 1);
    EXPECT_EQ(TransferCount<StreamedBinaryRead<false>>(), 2);
    EXPECT_EQ(TransferCount<StreamedBinaryWrite<false>>(), 0);
}
