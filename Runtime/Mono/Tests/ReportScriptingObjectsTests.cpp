// The reporting transfer over a real behaviour on real Mono: its fields hold
// engine-object references, nested class instances (in a field, in a
// struct, in a list) and an array of components, besides fields that are
// not serialized.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/Serialization/ReportScriptingObjectsTransfer.h"
#include "Runtime/Mono/TestSupport/ScriptComponentFixture.h"
#include "Runtime/Mono/TestSupport/ScriptComponentTestSupport.h"
#include "Runtime/Mono/Tests/ScriptFieldTestSupport.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"

namespace
{
using ScriptFieldTest::FieldValueOf;

void CollectReported(MonoObject* object, void* userData) { static_cast<std::vector<MonoObject*>*>(userData)->push_back(object); }

class ReportScriptingObjectsTests : public ScriptComponentFixture
{
};

// Typeless data and references by instance ID in a native Transfer function.
struct NativeData
{
    int value = 7;
    PPtr<Object> reference;
    unsigned typelessSize = 3;
    unsigned char typeless[3] = {1, 2, 3};

    DECLARE_SERIALIZE(NativeData)
};

template<class TransferFunction>
void NativeData::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(value, "value");
    transfer.Transfer(reference, "reference");
    transfer.TransferTypeless(&typelessSize, "typeless");
    transfer.TransferTypelessData(typelessSize, typeless);
}
} // namespace

TEST_F(ReportScriptingObjectsTests, EveryManagedObjectInSerializedFieldsIsReportedInFieldOrder)
{
    Velka::GameObject* go = ScriptComponentTest::NewGameObject("Reported");
    m_Made.push_back(go->GetInstanceID());
    MonoBehaviour* behaviour = ScriptComponentTest::AddScript(*go, "ReportedHolder");
    ASSERT_NE(behaviour, nullptr);
    MonoObject* holder = behaviour->GetInstance();
    ASSERT_NE(holder, nullptr);
    MonoObject* transform = Scripting::ScriptingWrapperFor(go->QueryComponentTransform());
    MonoObject* link = FieldValueOf<MonoObject*>(holder, "link");
    ASSERT_NE(link, nullptr) << "Awake filled the fields";

    std::vector<MonoObject*> reported;
    ReportScriptingObjectsTransfer transfer(&CollectReported, &reported);
    EXPECT_TRUE(transfer.IsWriting());
    EXPECT_FALSE(transfer.IsWritingPPtr());
    TransferScriptingFields(transfer, holder, behaviour->GetClass(), nullptr);

    // place; link and its place (its own-class field is not followed); the
    // struct's link (whose place is null); the list's first link and its
    // place (the null element is passed over); the array's behaviour and
    // transform. The null reference, the string and the fields that are not
    // serialized give nothing.
    ASSERT_EQ(reported.size(), 8u);
    MonoClass* linkClass = scripting_object_get_class(link);
    EXPECT_EQ(reported[0], transform);
    EXPECT_EQ(reported[1], link);
    EXPECT_EQ(reported[2], transform);
    EXPECT_EQ(scripting_object_get_class(reported[3]), linkClass);
    EXPECT_EQ(FieldValueOf<MonoObject*>(reported[3], "place"), nullptr) << "the struct's link";
    EXPECT_EQ(scripting_object_get_class(reported[4]), linkClass);
    EXPECT_NE(reported[4], reported[3]);
    EXPECT_NE(reported[4], link);
    EXPECT_EQ(reported[5], transform);
    EXPECT_EQ(reported[6], holder);
    EXPECT_EQ(reported[7], transform);

    // Nothing for a missing instance or class.
    reported.clear();
    TransferScriptingFields(transfer, nullptr, behaviour->GetClass(), nullptr);
    TransferScriptingFields(transfer, holder, nullptr, nullptr);
    EXPECT_TRUE(reported.empty());
}

TEST_F(ReportScriptingObjectsTests, NativeTransferFunctionsReportNothingAndLeaveTheirDataAlone)
{
    std::vector<MonoObject*> reported;
    ReportScriptingObjectsTransfer transfer(&CollectReported, &reported);
    NativeData data;
    data.reference.SetInstanceID(1234);
    transfer.Transfer(data, "data");
    EXPECT_TRUE(reported.empty());
    EXPECT_EQ(data.value, 7);
    EXPECT_EQ(data.reference.GetInstanceID(), 1234);
    EXPECT_EQ(data.typelessSize, 3u);
    EXPECT_EQ(data.typeless[2], 3);
}
