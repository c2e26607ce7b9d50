/*
 * Tests how a GenericBinding, a class id plus the CRC-32 of a field's path, becomes a
 * GenericBoundValue that reads and writes one field of a component. The fixture registers
 * FieldComponent under the MeshCollider class id, puts it on a GameObject next to a Transform, and
 * binds through a GenericBindingCache that starts empty in each test. RecordingBinding covers the
 * other route, where a registered custom binding resolves the attribute and holds the value
 * itself. Most checks look at the returned type and at the kind, target and targetObject left in
 * the shared bound member.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Animation/binding/GenericPropertyBinding.h"
#include "Runtime/Animator/Runtime/ComputeCRC32.h"
#include "Runtime/Scene/DerivationOrder.h"
#include "Runtime/Scene/TestSupport/SceneTestSupport.h"
#include "Runtime/Serialize/Fixtures/FixtureClass.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "TestSupport/LogCapture.h"

namespace
{
// A nested struct, so that its floats are reached by dotted paths such as "m_Pair.second" and not
// by their bare names.
struct Pair
{
    float first = 0.0f;
    float second = 0.0f;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, "first");
        transfer.Transfer(second, "second");
    }
    static const char* GetTypeString() { return "Pair"; }
};

// A component with one field of every kind the tables tell apart.
class FieldComponent : public FixtureClass<FieldComponent, Velka::Component>
{
public:
    FieldComponent(MemLabelId label, ObjectCreationMode mode) : FixtureClass(label, mode) {}
    // Must agree with the class id used for registration in SetUp and in the bindings, or the
    // lookup would not find this component.
    ClassIDType GetClassIDVirtualInternal() const override { return CLASS_ID(MeshCollider); }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Component::VirtualRedirectTransfer(transfer);
        transfer.Transfer(speed, "m_Speed");
        transfer.Transfer(flag, "m_Flag");
        transfer.Transfer(toggle, "m_Toggle", static_cast<TransferMetaFlags>(kAnimateIntegerAsBool));
        transfer.Transfer(plainByte, "m_PlainByte");
        transfer.Transfer(hidden, "m_Hidden", static_cast<TransferMetaFlags>(kNotAnimatable));
        transfer.Transfer(count, "m_Count");
        transfer.Transfer(pair, "m_Pair");
        // CRC-32 of these two names is the same.
        transfer.Transfer(plumless, "plumless");
        // Transferred after plumless on purpose: the collision test expects the field that comes
        // first here to win both names.
        transfer.Transfer(buckeroo, "buckeroo");
    }
    void AwakeFromLoad(AwakeFromLoadMode mode) override
    {
        Component::AwakeFromLoad(mode);
        // Keeps the numeric mode, so a test can tell how a written target was woken.
        wakes.push_back(int(mode));
    }

    float speed = 1.0f;
    bool flag = false;
    UInt8 toggle = 0;
    UInt8 plainByte = 0;
    float hidden = 0.0f;
    int count = 0;
    Pair pair;
    float plumless = 0.0f;
    float buckeroo = 0.0f;
    std::vector<int> wakes;
};

// A custom binding whose float and reference live in the binding itself, so a test can see that a
// write came here and not into the component's fields.
class RecordingBinding : public CustomPropertyBinding
{
public:
    // The -1 shows up in a test if the bound value does not carry the target that BindValue
    // stored.
    float GetFloatValue(const GenericBoundValue& bound) override { return bound.target == &value ? value : -1.0f; }
    void SetFloatValue(const GenericBoundValue& bound, float v) override
    {
        if (bound.target == &value)
            value = v;
    }
    void SetPPtrValue(const GenericBoundValue&, int instanceID) override { reference = instanceID; }
    int GetPPtrValue(const GenericBoundValue&) override { return reference; }
    bool GenerateBinding(const char*, bool, GenericBinding&) override { return false; }
    int BindValue(Object& target, const GenericBinding& binding, GenericBoundValue& bound) override
    {
        // Recorded before the attribute is checked, so a refused bind also leaves its component
        // here.
        boundTo = &target;
        // Refuses without touching bound; the failure test expects the cache to have cleared it.
        if (binding.attribute != ComputeCRC32("custom.value"))
            return kBindFailed;
        bound.target = &value;
        // The return value tells the caller what it got: a class id for an object reference, the
        // float type for a curve.
        return binding.isPPtrCurve ? int(CLASS_ID(Material)) : kBindTypeFloat;
    }

    float value = 0.0f;
    int reference = 0;
    Object* boundTo = nullptr;
};

// The path is not resolved in these tests, since the Transform is passed in directly; it matters
// as zero for the root or non-zero for something below it. Class id and custom type are narrowed
// to 16 and 8 bits, so a custom type of 200 still arrives as 200.
GenericBinding MakeBinding(int classID, const char* attribute, UInt32 path = 7, int customType = 0, bool pptr = false)
{
    GenericBinding binding;
    binding.path = path;
    binding.attribute = ComputeCRC32(attribute);
    binding.classID = UInt16(classID);
    binding.customType = UInt8(customType);
    binding.isPPtrCurve = pptr ? 1 : 0;
    return binding;
}

class GenericPropertyBindingTest : public SceneTest
{
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        AddObjectModelClasses({[] {
            Object::RegisterClass(CLASS_ID(MeshCollider), CLASS_ID(Collider), "MeshCollider", int(sizeof(FieldComponent)),
                                  &FieldComponent::Produce, false, true);
        }});
        // Comes after the registration above so that the derivation order can take the added class
        // in.
        Velka::DerivationOrder::Build();
        go = NewGameObject("target");
        transform = Add<Transform>(*go, CLASS_ID(Transform));
        fields = Add<FieldComponent>(*go, CLASS_ID(MeshCollider));
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests use both
        // pointers without checking them.
        ASSERT_NE(transform, nullptr);
        ASSERT_NE(fields, nullptr);
    }

    // Overwrites the shared bound member on each call; a test that needs an earlier result has to
    // read it before binding again.
    int Bind(const GenericBinding& binding) { return cache.BindValue(binding, *transform, bound); }

    GenericBindingCache cache;
    GenericBoundValue bound;
    Velka::GameObject* go = nullptr;
    Transform* transform = nullptr;
    FieldComponent* fields = nullptr;
};

// Each row gives the expected type and kind, and a lambda that yields the address the binding must
// point at. Comparing addresses catches a wrong offset even where two fields hold equal values.
TEST_F(GenericPropertyBindingTest, FieldsBindByTheirDottedPathWithTheKindOfTheirType)
{
    struct Case
    {
        const char* attribute;
        int type;
        int kind;
        void* (*field)(FieldComponent&);
    };
    using F = FieldComponent&;
    const Case cases[] = {
        {"m_Speed", kBindTypeFloat, kBoundFloat, [](F f) -> void* { return &f.speed; }},
        {"m_Flag", kBindTypeBool, kBoundBool, [](F f) -> void* { return &f.flag; }},
        {"m_Toggle", kBindTypeBool, kBoundBool, [](F f) -> void* { return &f.toggle; }},
        {"m_Pair.second", kBindTypeFloat, kBoundFloat, [](F f) -> void* { return &f.pair.second; }},
        {"m_Pair.first", kBindTypeFloat, kBoundFloat, [](F f) -> void* { return &f.pair.first; }},
        // Not animatable: a UInt8 without the bool flag, a flagged-off float,
        // an int, a struct, a name without its parent, an unknown name.
        {"m_PlainByte", kBindFailed, kBoundUnbound, nullptr},
        {"m_Hidden", kBindFailed, kBoundUnbound, nullptr},
        {"m_Count", kBindFailed, kBoundUnbound, nullptr},
        {"m_Pair", kBindFailed, kBoundUnbound, nullptr},
        {"second", kBindFailed, kBoundUnbound, nullptr},
        {"m_Missing", kBindFailed, kBoundUnbound, nullptr},
        {"", kBindFailed, kBoundUnbound, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.attribute);
        EXPECT_EQ(Bind(MakeBinding(CLASS_ID(MeshCollider), c.attribute)), c.type);
        EXPECT_EQ(bound.kind, c.kind);
        if (c.type == kBindFailed)
        {
            // The failing rows follow successful ones on the same bound member, so these nulls
            // also show that a failed bind clears the previous result.
            EXPECT_EQ(bound.target, nullptr);
            EXPECT_EQ(bound.targetObject, nullptr);
            continue;
        }
        EXPECT_EQ(bound.target, c.field(*fields));
        EXPECT_EQ(bound.targetObject, fields);
        EXPECT_EQ(bound.customBinding, nullptr);
    }
}

TEST_F(GenericPropertyBindingTest, TheClassTableIsBuiltOnceAndSortedByHash)
{
    // No table exists until the first bind of the class, and the second bind below must find the
    // same one, not a rebuilt copy.
    EXPECT_EQ(cache.GetClassTable(CLASS_ID(MeshCollider)), nullptr);
    ASSERT_EQ(Bind(MakeBinding(CLASS_ID(MeshCollider), "m_Speed")), kBindTypeFloat);
    const PropertyBindingTable* table = cache.GetClassTable(CLASS_ID(MeshCollider));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->classID, int(CLASS_ID(MeshCollider)));
    EXPECT_EQ(table->scriptClass, nullptr);
    // m_Speed, m_Flag, m_Toggle, m_Pair.first, m_Pair.second, plumless, buckeroo.
    ASSERT_EQ(table->entryCount, 7u);
    // Less-or-equal and not strictly less, because plumless and buckeroo are two entries with one
    // hash.
    for (uint32_t i = 1; i < table->entryCount; ++i)
        EXPECT_LE(table->entries[i - 1].pathHash, table->entries[i].pathHash);
    for (uint32_t i = 0; i < table->entryCount; ++i)
        EXPECT_EQ(table->entries[i].referencedClassID, -1);
    ASSERT_EQ(Bind(MakeBinding(CLASS_ID(MeshCollider), "m_Flag")), kBindTypeBool);
    EXPECT_EQ(cache.GetClassTable(CLASS_ID(MeshCollider)), table);
}

// With equal hashes the table cannot tell the names apart, so asking for buckeroo yields the
// address of plumless as well.
TEST_F(GenericPropertyBindingTest, CollidingNamesBindTheFirstFieldAndWarnOnce)
{
    ASSERT_EQ(ComputeCRC32("plumless"), ComputeCRC32("buckeroo"));
    LogCapture log;
    ASSERT_EQ(Bind(MakeBinding(CLASS_ID(MeshCollider), "buckeroo")), kBindTypeFloat);
    EXPECT_EQ(bound.target, &fields->plumless);
    // Goes through the table that already exists; in builds without NDEBUG both binds together
    // must log one warning, not two.
    ASSERT_EQ(Bind(MakeBinding(CLASS_ID(MeshCollider), "plumless")), kBindTypeFloat);
    EXPECT_EQ(bound.target, &fields->plumless);
#if defined(NDEBUG)
    EXPECT_TRUE(log.Messages(LogType_Warning).empty());
#else
    EXPECT_EQ(log.Messages(LogType_Warning).size(), 1u);
#endif
}

TEST_F(GenericPropertyBindingTest, BoundFloatsAndBoolsWriteAndReportChanges)
{
    ASSERT_EQ(Bind(MakeBinding(CLASS_ID(MeshCollider), "m_Speed")), kBindTypeFloat);
    EXPECT_TRUE(SetBoundFloat(bound, 2.5f));
    EXPECT_FLOAT_EQ(fields->speed, 2.5f);
    // Writing the value already stored reports no change, which is what the return value is for.
    EXPECT_FALSE(SetBoundFloat(bound, 2.5f));
    EXPECT_FLOAT_EQ(GetBoundFloat(bound), 2.5f);

    ASSERT_EQ(Bind(MakeBinding(CLASS_ID(MeshCollider), "m_Toggle")), kBindTypeBool);
    struct Write
    {
        float value;
        UInt8 stored;
        bool changed;
    };
    // The magnitude decides, not the sign: 0.5 and -0.5 store 1, while 0.0005 and -0.0005 count as
    // zero. The rows depend on their order, since changed compares with what the row before
    // stored: 0.9 after 0.5 leaves the byte at 1 and reports false.
    const Write writes[] = {{0.5f, 1, true}, {0.9f, 1, false}, {0.0005f, 0, true}, {-0.0005f, 0, false}, {-0.5f, 1, true}, {0.0f, 0, true}};
    for (const Write& w : writes)
    {
        SCOPED_TRACE(w.value);
        EXPECT_EQ(SetBoundFloat(bound, w.value), w.changed);
        EXPECT_EQ(fields->toggle, w.stored);
        EXPECT_EQ(GetBoundFloat(bound), w.stored ? 1.0f : 0.0f);
    }
}

TEST_F(GenericPropertyBindingTest, TransformFieldsBindThroughTheGeneratedTree)
{
    ASSERT_EQ(Bind(MakeBinding(CLASS_ID(Transform), "m_LocalPosition.y")), kBindTypeFloat);
    EXPECT_EQ(bound.targetObject, transform);
    EXPECT_TRUE(SetBoundFloat(bound, 4.0f));
    EXPECT_FLOAT_EQ(transform->GetLocalPosition().y, 4.0f);
    // The neighbouring component stays at 0, so the offset picked y alone.
    EXPECT_FLOAT_EQ(transform->GetLocalPosition().x, 0.0f);
}

TEST_F(GenericPropertyBindingTest, TheActiveFlagBindsOnlyBelowTheRoot)
{
    // Path 0 is the root itself, whose active flag must not be animated; the same attribute with
    // path 7 binds below.
    EXPECT_EQ(Bind(MakeBinding(CLASS_ID(GameObject), "m_IsActive", 0)), kBindFailed);
    EXPECT_EQ(bound.kind, kBoundUnbound);
    EXPECT_EQ(Bind(MakeBinding(CLASS_ID(GameObject), "m_Name", 7)), kBindFailed);

    ASSERT_EQ(Bind(MakeBinding(CLASS_ID(GameObject), "m_IsActive", 7)), kBindTypeBool);
    EXPECT_EQ(bound.kind, kBoundGameObjectActive);
    EXPECT_EQ(bound.targetObject, go);
    // False here does not mean that nothing happened: the object is inactive right after. For this
    // kind the return value cannot be used to detect a write.
    EXPECT_FALSE(SetBoundFloat(bound, 0.0005f));
    EXPECT_FALSE(go->IsSelfActive());
    EXPECT_EQ(GetBoundFloat(bound), 0.0f);
    SetBoundFloat(bound, 0.5f);
    EXPECT_TRUE(go->IsSelfActive());
    EXPECT_EQ(GetBoundFloat(bound), 1.0f);
}

// Runs each way a bind can fail and then tries to write through the result, which must reach
// neither a field nor the custom binding.
TEST_F(GenericPropertyBindingTest, FailuresLeaveTheValueUnbound)
{
    RecordingBinding custom;
    cache.RegisterCustomBinding(CLASS_ID(MeshCollider), 20, &custom);
    struct Case
    {
        const char* name;
        GenericBinding binding;
        bool objectReference;
    };
    const Case cases[] = {
        {"component missing", MakeBinding(CLASS_ID(Light), "m_Intensity"), false},
        {"class never registered", MakeBinding(CLASS_ID(Light), "m_Speed"), false},
        {"class past the table", MakeBinding(400, "m_Speed"), false},
        {"script without script tables", MakeBinding(CLASS_ID(MonoBehaviour), "m_Speed"), false},
        {"float field bound as a reference", MakeBinding(CLASS_ID(MeshCollider), "m_Speed", 7, 0, true), true},
        {"custom type nobody registered", MakeBinding(CLASS_ID(MeshCollider), "custom.value", 7, 21), false},
        {"custom type out of range", MakeBinding(CLASS_ID(MeshCollider), "custom.value", 7, 200), false},
        {"custom binding refuses", MakeBinding(CLASS_ID(MeshCollider), "custom.other", 7, 20), false},
        {"custom binding without its component", MakeBinding(CLASS_ID(Light), "custom.value", 7, 20), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Stale values put in before each call, so the checks below show that the bind resets them
        // and does not merely leave an empty value empty.
        bound.kind = 99;
        bound.target = &custom;
        const int type = c.objectReference ? cache.BindObjectReference(c.binding, *transform, bound) : Bind(c.binding);
        EXPECT_EQ(type, kBindFailed);
        EXPECT_EQ(bound.kind, kBoundUnbound);
        EXPECT_EQ(bound.target, nullptr);
        EXPECT_EQ(bound.customBinding, nullptr);
        EXPECT_FALSE(SetBoundFloat(bound, 1.0f));
        EXPECT_FALSE(SetBoundObjectReference(bound, 5));
    }
    EXPECT_EQ(custom.value, 0.0f);
    EXPECT_EQ(custom.reference, 0);
}

// Calls the table lookup directly, so the refusal is shown to come from the lookup and not just
// from BindObjectReference.
TEST_F(GenericPropertyBindingTest, FloatFieldsRefuseAReferenceLookup)
{
    ASSERT_EQ(Bind(MakeBinding(CLASS_ID(MeshCollider), "m_Speed")), kBindTypeFloat);
    const PropertyBindingTable* table = cache.GetClassTable(CLASS_ID(MeshCollider));
    ASSERT_NE(table, nullptr);
    GenericBoundValue value;
    EXPECT_EQ(LookupPropertyBinding(*table, value, MakeBinding(CLASS_ID(MeshCollider), "m_Speed", 7, 0, true), *fields, fields),
              kBindFailed);
    EXPECT_EQ(value.kind, kBoundUnbound);
    EXPECT_EQ(value.target, nullptr);
}

// A type other than kBindFailed does not promise a target. Animator curves report float yet stay
// unbound, so callers have to look at kind before using target.
TEST_F(GenericPropertyBindingTest, AnimatorCurvesBindNoTarget)
{
    EXPECT_EQ(Bind(MakeBinding(CLASS_ID(Animator), "Speed")), kBindTypeFloat);
    EXPECT_EQ(bound.kind, kBoundUnbound);
    EXPECT_EQ(bound.target, nullptr);
}

TEST_F(GenericPropertyBindingTest, CustomBindingsReceiveTheComponentAndTheirValues)
{
    RecordingBinding custom;
    cache.RegisterCustomBinding(CLASS_ID(MeshCollider), 20, &custom);
    EXPECT_EQ(cache.GetCustomBinding(20), &custom);

    ASSERT_EQ(Bind(MakeBinding(CLASS_ID(MeshCollider), "custom.value", 7, 20)), kBindTypeFloat);
    EXPECT_EQ(custom.boundTo, fields);
    // For a custom binding the kind is the custom type number itself.
    EXPECT_EQ(bound.kind, 20);
    EXPECT_EQ(bound.customBinding, &custom);
    EXPECT_EQ(bound.targetObject, fields);
    // As with the active flag, the write goes through although false comes back.
    EXPECT_FALSE(SetBoundFloat(bound, 3.0f));
    EXPECT_EQ(custom.value, 3.0f);
    EXPECT_EQ(GetBoundFloat(bound), 3.0f);

    // The same attribute bound as a reference returns the Material class id, and the values then
    // travel through the PPtr pair of methods.
    ASSERT_EQ(cache.BindObjectReference(MakeBinding(CLASS_ID(MeshCollider), "custom.value", 7, 20, true), *transform, bound),
              int(CLASS_ID(Material)));
    EXPECT_FALSE(SetBoundObjectReference(bound, 42));
    EXPECT_EQ(custom.reference, 42);
    EXPECT_EQ(GetBoundObjectReference(bound), 42);
}

TEST_F(GenericPropertyBindingTest, WrittenTargetsWakeWithTheAnimationMode)
{
    // Adding the component may already have woken it, so earlier entries are dropped before
    // counting.
    fields->wakes.clear();
    NotifyBoundTargetWritten(*fields);
    ASSERT_EQ(fields->wakes.size(), 1u);
    EXPECT_EQ(fields->wakes[0], 16);
}

TEST_F(GenericPropertyBindingTest, TheProcessCacheLivesFromCreateToDestroy)
{
    EXPECT_EQ(GetGenericBindingCache(), nullptr);
    CreateGenericBindingCache();
    GenericBindingCache* created = GetGenericBindingCache();
    ASSERT_NE(created, nullptr);
    // A second create must keep the existing cache; replacing it would leave pointers such as
    // created dangling.
    CreateGenericBindingCache();
    EXPECT_EQ(GetGenericBindingCache(), created);
    // Builds a class table first, so that the destroy below has something to release.
    ASSERT_EQ(created->BindValue(MakeBinding(CLASS_ID(MeshCollider), "m_Speed"), *transform, bound), kBindTypeFloat);
    DestroyGenericBindingCache();
    EXPECT_EQ(GetGenericBindingCache(), nullptr);
}
} // namespace
