// Arrived RPCs on the test game's scripts: every script that declares the
// RPC is called with the arguments read by its parameter types and the
// message info built from the arrival; names without the attribute, names
// no script declares and parameters that do not match call nothing; an RPC
// returning an enumerator goes on as a coroutine.
#include <gtest/gtest.h>

#include "Runtime/Mono/Fixtures/ScriptFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptSceneFixtures.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/TestSupport/ScriptComponentFixture.h"
#include "Runtime/Mono/TestSupport/ScriptComponentTestSupport.h"
#include "Runtime/Network/Legacy/Identifiers/StatePacker.h"
#include "Runtime/Network/Legacy/Manager/Fixtures/NetworkViewFixtures.h"
#include "Runtime/Network/Legacy/Manager/NetworkManager.h"
#include "Runtime/Network/Legacy/Manager/NetworkView.h"
#include "Runtime/Network/Legacy/MasterServer/MasterServerInterface.h"
#include "Runtime/Network/Legacy/Messages/LegacyMessages.h"
#include "Runtime/Network/Legacy/Scripting/LegacyNetworkBindings.h"
#include "Runtime/Network/Legacy/Scripting/LegacyNetworkScripting.h"
#include "Runtime/Scene/Fixtures/SceneFileFixtures.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/Managers/TimeManager.h"
#include "Runtime/Scene/TestSupport/ManagerTestSupport.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "TestSupport/LegacyNetworkPeers/LegacyNetworkPeers.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TemporaryFolder.h"
#include "TestSupport/WaitUntil.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace
{
using Strings = std::vector<std::string>;

// Most tests here need no connection: they fill a bit stream, hand it to InvokeRPC or
// SerializeScriptState and compare what the scripts logged, as Journal returns it. A test that
// needs a manager creates and destroys it itself.
class LegacyNetworkScriptingTest : public ScriptComponentFixture
{
protected:
    void SetUp() override
    {
        // The BitStream's internal calls go in before the runtime loads, and
        // the network view is a real class of the process's one start.
        InstallLegacyNetworkScripting();
        ASSERT_TRUE(
            ScriptComponentTest::SetUp({&RegisterClass_NetworkView, &RegisterClass_NetworkManager, &RegisterClass_MasterServerInterface}));
        ScriptComponentFixture::SetUp();
    }
    // The internal calls are removed last, once the fixture has finished with the scripts that use
    // them.
    void TearDown() override
    {
        ScriptComponentFixture::TearDown();
        UninstallLegacyNetworkScripting();
    }
    // Notes the instance ID in m_Made and not the pointer. A test may destroy its object itself,
    // as the coroutine test does, and a pointer would then dangle while an ID can still be looked
    // up.
    Velka::GameObject* Make(const char* name)
    {
        Velka::GameObject* go = ScriptComponentTest::NewGameObject(name);
        m_Made.push_back(go->GetInstanceID());
        return go;
    }
    // Compares whole messages, so each expected text below must match to the last space.
    static bool HasError(const LogCapture& log, const std::string& text)
    {
        for (const std::string& message : log.Messages(LogType_Error))
            if (message == text)
                return true;
        return false;
    }
};

// A managed object[] of boxed values, as a script passes an RPC's arguments.
struct ManagedArguments
{
    std::vector<MonoObject*> values;
    // The value is copied into the box by the size of klass, not of T. T must therefore have the
    // memory layout of the managed type, which is why a boolean is passed as a uint8_t and an
    // integer as an int32_t.
    template<class T>
    ManagedArguments& Box(MonoClass* klass, T value)
    {
        values.push_back(monoapi::mono_value_box(scripting_domain_get(), klass, &value));
        return *this;
    }
    // A string is already an object, so it goes in without boxing.
    ManagedArguments& Text(const std::string& text)
    {
        values.push_back(reinterpret_cast<MonoObject*>(scripting_string_new(text.c_str())));
        return *this;
    }
    ManagedArguments& Null()
    {
        values.push_back(nullptr);
        return *this;
    }
    // Builds a new object[] on each call and leaves the values alone. With no values it gives an
    // array of length 0, not null, which is how the tests pass an RPC without arguments.
    MonoArray* Make() const
    {
        MonoArray* array = scripting_array_new(monoapi::mono_get_object_class(), sizeof(MonoObject*), int(values.size()));
        for (size_t i = 0; i < values.size(); ++i)
            scripting_array_set_object(array, int(i), values[i]);
        return array;
    }
};

MonoClass* EngineClass(const char* name)
{
    return scripting_class_from_name(GetCommonScriptingClassesPtr()->engineImage, "VelkaEngine", name);
}

// Hello's arguments but the message info, with the text given.
ManagedArguments HelloArguments(const std::string& text)
{
    // Seven values in the order of Hello's parameters. The eighth parameter, the message info, is
    // made on arrival and never passed by a sender. The refusal test replaces values by index: 2
    // is the float and 3 is the text.
    ManagedArguments a;
    a.Box(monoapi::mono_get_boolean_class(), uint8_t{1})
        .Box(monoapi::mono_get_int32_class(), int32_t{-42})
        .Box(monoapi::mono_get_single_class(), 0.5f)
        .Text(text)
        .Box(EngineClass("Vector3"), Vector3f(1, 2, 3))
        .Box(EngineClass("Quaternion"), Quaternionf(0, 0, 0, 1))
        .Box(EngineClass("NetworkViewID"), NetworkViewID::AllocatedID(77));
    return a;
}

// A later player's view of a buffered Hello: its envelope and first numbers.
struct HelloArrival
{
    int count = 0;
    RPCEnvelope envelope;
    bool flag = false;
    int32_t number = 0;
};
// An RPC handler is a plain function pointer and cannot carry state, so the arrival is left in a
// static. A test must reset it before use.
HelloArrival s_LateHello;
// Reads in the order of writing: first the envelope, then the arguments. It stops after the first
// two of them, which is enough to show that they follow the envelope intact.
void CaptureLateHello(RakNet::RPCParameters* parameters)
{
    // The length arrives in bits and the stream wants bytes, so it is rounded up: 13 bits give (13
    // + 7) / 8 = 2 bytes. The last argument makes the stream read the parameters' own buffer
    // without copying it, so it may be used only within this call.
    RakNet::BitStream stream(parameters->input, (parameters->numberOfBitsOfData + 7) / 8, false);
    ReadRPCEnvelope(stream, s_LateHello.envelope);
    StatePacker packer(stream, true);
    packer.SerializeBool(s_LateHello.flag);
    packer.SerializeInt(s_LateHello.number);
    ++s_LateHello.count;
}

// The arguments of Hello as a sender's packer writes them.
void WriteHello(RakNet::BitStream& stream)
{
    // The same Serialize calls read or write depending on this flag, false meaning write. They
    // take their value by reference, hence the named locals. The order must stay that of Hello's
    // parameters, and the values equal those of HelloArguments so that both ways of sending give
    // the same journal line.
    StatePacker packer(stream, false);
    bool flag = true;
    int32_t number = -42;
    float ratio = 0.5f;
    VelkaStr text = "over";
    Vector3f place(1, 2, 3);
    Quaternionf turn(0, 0, 0, 1);
    NetworkViewID target = NetworkViewID::AllocatedID(77);
    packer.SerializeBool(flag);
    packer.SerializeInt(number);
    packer.SerializeFloat(ratio);
    packer.SerializeString(text);
    packer.SerializeVector3(place);
    packer.SerializeQuaternion(turn);
    packer.SerializeViewID(target);
}
} // namespace

TEST_F(LegacyNetworkScriptingTest, EveryScriptDeclaringTheRPCGetsTheArgumentsAndTheLastOneItsInfo)
{
    Velka::GameObject* go = Make("ship");
    ScriptComponentTest::AddScript(*go, "RPCReceiver");
    ScriptComponentTest::AddScript(*go, "RPCSecondReceiver");
    LogCapture log;
    RakNet::BitStream arguments;
    WriteHello(arguments);
    // Sender 3 and view 9 are not in the stream. They come from these arguments and reach the
    // script through the message info.
    EXPECT_TRUE(InvokeRPC(*go, "Hello", arguments, 3, 1.25, NetworkViewID::SceneID(9)));
    // Both scripts are called, in the order they were added, although they share one stream:
    // reading for the first must not use up the arguments of the second. The 1 after the position
    // comes from the turn, whose only part that is not zero is w.
    EXPECT_EQ(ScriptComponentTest::Journal(log),
              (Strings{"Hello True -42 0.5 over 1,2,3 1 target 77 sender 3 view 9 scene True", "Second -42 over"}));
    EXPECT_TRUE(log.Messages(LogType_Error).empty());

    // A player argument is sent as its bare index in 32 bits.
    RakNet::BitStream player;
    player.Write(int32_t{5});
    EXPECT_TRUE(InvokeRPC(*go, "Player", player, 1, 0, NetworkViewID::SceneID(9)));
    EXPECT_EQ(ScriptComponentTest::Journal(log).back(), "Player 5");
}

TEST_F(LegacyNetworkScriptingTest, AnRPCReturningAnEnumeratorRunsOnAsACoroutineOverTheNextFrames)
{
    // Coroutines go on by frames, so a time manager has to exist before the first step.
    EnsureTimeManager();
    Velka::GameObject* go = Make("clock");
    ScriptComponentTest::AddScript(*go, "RPCReceiver");
    LogCapture log;
    // Writes the number first and then the label, as Countdown takes them. Each arrival gets a
    // stream of its own.
    auto arrive = [&](int32_t from, const std::string& label) {
        RakNet::BitStream arguments;
        StatePacker packer(arguments, false);
        VelkaStr text = label.c_str();
        packer.SerializeInt(from);
        packer.SerializeString(text);
        return InvokeRPC(*go, "Countdown", arguments, 1, 0, NetworkViewID::SceneID(2));
    };
    int frame = 0;
    // The frame count must move on before the scripts run, or the new frame would look like the
    // last one to a waiting coroutine.
    auto step = [&] {
        TimeManagerTestAccess::SetFrameCount(GetTimeManager(), ++frame);
        ScriptComponentTest::Frame();
    };
    step();
    // The first step runs within the call; the rest one a frame.
    ASSERT_TRUE(arrive(3, "a"));
    EXPECT_EQ(ScriptComponentTest::Journal(log), (Strings{"a 3"}));
    step();
    EXPECT_EQ(ScriptComponentTest::Journal(log), (Strings{"a 3", "a 2"}));
    // A second arrival runs beside the first, each at its own pace.
    ASSERT_TRUE(arrive(1, "b"));
    // "b 1" is logged within the call itself. The first frame then gives "a 1" and "b done", the
    // second "a done", and the third nothing, as both have finished.
    for (int i = 0; i < 3; ++i)
        step();
    EXPECT_EQ(ScriptComponentTest::Journal(log), (Strings{"a 3", "a 2", "b 1", "a 1", "b done", "a done"}));
    // Finished coroutines must not be resumed: three more frames leave the journal at six lines.
    for (int i = 0; i < 3; ++i)
        step();
    EXPECT_EQ(ScriptComponentTest::Journal(log).size(), 6u);
    EXPECT_TRUE(log.Messages(LogType_Error).empty());

    // A coroutine left waiting stops with its object.
    ASSERT_TRUE(arrive(5, "c"));
    // "c 5" came within the call and this frame gives "c 4", so the coroutine is still waiting
    // when its object goes.
    step();
    ASSERT_EQ(ScriptComponentTest::Journal(log).back(), "c 4");
    DestroyObjectHighLevel(go);
    // Had it gone on, these frames would have logged c 3, c 2 and c 1.
    for (int i = 0; i < 3; ++i)
        step();
    EXPECT_EQ(ScriptComponentTest::Journal(log).back(), "c 4");
    EXPECT_TRUE(log.Messages(LogType_Error).empty());
}

TEST_F(LegacyNetworkScriptingTest, WhatNoScriptMayReceiveCallsNothing)
{
    Velka::GameObject* go = Make("buoy");
    ScriptComponentTest::AddScript(*go, "RPCReceiver");
    LogCapture log;
    // Three ways to fail, each with its own message: a method without the attribute, a name no
    // script has, and a method whose parameters do not fit the data.
    const struct
    {
        const char* name;
        const char* error;
    } cases[] = {
        {"Unmarked", "RPC call failed because the function 'Unmarked' in 'RPCReceiver' does not have the RPC attribute. You need to add "
                     "the RPC attribute in front of the function declaration"},
        {"Missing", "RPC call failed because the function 'Missing' does not exist in any script attached to'buoy'"},
        {"Mismatch",
         "Failed to invoke arriving RPC method because the parameters didn't match the function declaration. 'Mismatch' of 'RPCReceiver'."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The stream is new for each case, so one attempt cannot move the read position of the
        // next.
        RakNet::BitStream arguments;
        arguments.Write(int32_t{1});
        arguments.Write(int32_t{2});
        EXPECT_FALSE(InvokeRPC(*go, c.name, arguments, 1, 0, NetworkViewID::SceneID(1)));
        EXPECT_TRUE(HasError(log, c.error));
    }
    // A false result alone would not show that no method ran; the empty journal does.
    EXPECT_TRUE(ScriptComponentTest::Journal(log).empty());

    // Arguments cut short do not match either.
    RakNet::BitStream cut;
    // A bool takes a single bit, so Hello's flag can be read but its number cannot. The call must
    // be refused as a whole, not made with the rest left at defaults.
    cut.Write(true);
    EXPECT_FALSE(InvokeRPC(*go, "Hello", cut, 1, 0, NetworkViewID::SceneID(1)));
    EXPECT_TRUE(ScriptComponentTest::Journal(log).empty());
}

TEST_F(LegacyNetworkScriptingTest, ArraysArriveWithTheirCountAndRawElementsAndAForgedCountIsRefused)
{
    Velka::GameObject* go = Make("crate");
    ScriptComponentTest::AddScript(*go, "RPCReceiver");
    LogCapture log;
    // Writes four arrays, each as its count followed by the raw bytes of its elements: three ints,
    // two vectors, one bool and an empty one. The first count is a parameter while three numbers
    // are always written, so a caller can make the count disagree with the data.
    auto write = [](RakNet::BitStream& stream, int32_t numberCount) {
        StatePacker packer(stream, false);
        // Elements in memory order, as the sender's memory holds them.
        int32_t numbers[3] = {7, -1, 300};
        Vector3f places[2] = {Vector3f(1, 2, 3), Vector3f(4, 5, 6)};
        uint8_t flags[1] = {1};
        packer.SerializeInt(numberCount);
        packer.SerializeBytes(reinterpret_cast<uint8_t*>(numbers), sizeof(numbers));
        int32_t two = 2, one = 1, none = 0;
        packer.SerializeInt(two);
        packer.SerializeBytes(reinterpret_cast<uint8_t*>(places), sizeof(places));
        packer.SerializeInt(one);
        packer.SerializeBytes(flags, sizeof(flags));
        // An empty array is only its count of 0, with no bytes after it.
        packer.SerializeInt(none);
    };
    RakNet::BitStream arguments;
    write(arguments, 3);
    EXPECT_TRUE(InvokeRPC(*go, "Arrays", arguments, 1, 0, NetworkViewID::SceneID(1)));
    // For the vectors the script logs the count and the 5, which is the y of the second one. It
    // comes out right only if the elements before it were read at their full size.
    EXPECT_EQ(ScriptComponentTest::Journal(log), (Strings{"Arrays 3:7,-1,300 2:5 1:True 0"}));

    const std::string mismatch = "Failed to invoke arriving RPC method because the parameters didn't match the function declaration. ";
    // -1 is negative. 1 << 30 ints would need 4 GiB, a byte size that wraps to 0 in 32 bits, so
    // the count has to be checked before any multiplication. 4 is the subtle one: the reader takes
    // four bytes too many for the numbers, and everything after them is read out of step.
    for (int32_t forged : {-1, 1 << 30, 4})
    {
        SCOPED_TRACE(forged);
        RakNet::BitStream bad;
        write(bad, forged);
        EXPECT_FALSE(InvokeRPC(*go, "Arrays", bad, 1, 0, NetworkViewID::SceneID(1)));
        EXPECT_TRUE(HasError(log, mismatch + "'Arrays' of 'RPCReceiver'."));
    }
    // String elements are references, not values: such arrays never arrive.
    RakNet::BitStream names;
    names.Write(int32_t{0});
    // The stream holds only a count of 0 and is still refused, so it is the element type that
    // decides and not the content.
    EXPECT_FALSE(InvokeRPC(*go, "Names", names, 1, 0, NetworkViewID::SceneID(1)));
    EXPECT_TRUE(HasError(log, mismatch + "'Names' of 'RPCReceiver'."));
    // Only the valid call at the start has reached the script.
    EXPECT_EQ(ScriptComponentTest::Journal(log).size(), 1u);
}

TEST_F(LegacyNetworkScriptingTest, AnInstantiatedHierarchyHearsOnNetworkInstantiateDepthFirst)
{
    Velka::GameObject* root = Make("hull");
    Velka::GameObject* mast = Make("mast");
    Velka::GameObject* flag = Make("flag");
    Velka::GameObject* keel = Make("keel");
    // The tree is hull with the children mast and keel, and flag under mast. The order of this
    // list matters, since mast must become a child of hull before keel does.
    for (auto [child, parent] : {std::pair{mast, root}, std::pair{flag, mast}, std::pair{keel, root}})
    {
        child->QueryComponentTransform()->SetParentInternal(parent->QueryComponentTransform());
        child->TransformParentHasChanged();
    }
    // Each object gets the script, so each one that is visited leaves one line with its name.
    for (Velka::GameObject* go : {root, mast, flag, keel})
        ScriptComponentTest::AddScript(*go, "Spawned");
    LogCapture log;
    SendOnNetworkInstantiate(*root, 4, 2.5);
    // Flag comes before keel, which tells depth first from breadth first: going level by level
    // would give hull, mast, keel, flag. Each object gets the same sender 4 and time 2.5.
    EXPECT_EQ(ScriptComponentTest::Journal(log),
              (Strings{"hull spawned by 4 at 2.5", "mast spawned by 4 at 2.5", "flag spawned by 4 at 2.5", "keel spawned by 4 at 2.5"}));
    EXPECT_TRUE(log.Messages(LogType_Error).empty());
}

TEST_F(LegacyNetworkScriptingTest, AScriptPacksAndUnpacksItsOwnStateThroughTheBitStream)
{
    Velka::GameObject* go = Make("state");
    MonoBehaviour* script = ScriptComponentTest::AddScript(*go, "StateScript");
    LogCapture log;
    RakNet::BitStream stream;
    NetworkMessageInfo sending; // timestamp -1, sender -1
    StatePacker writer(stream, false);
    // The direction is the packer's: the same call makes the script write here and read further
    // down.
    SerializeScriptState(*script, writer, sending);
    // The line holds only the y of the vector and of the rotation, 2 and 0.6. The 0 after the k is
    // the view id, which is unassigned.
    EXPECT_EQ(ScriptComponentTest::Journal(log), (Strings{"wrote True 7 2.5 2 0.6 hi -3 k 0 sender -1 writing"}));

    // What the script wrote, as a receiver's packer reads it.
    StatePacker reader(stream, true);
    bool on = false;
    int32_t count = 0;
    float speed = 0;
    Vector3f place(0, 0, 0);
    Quaternionf turn(0, 0, 0, 1);
    VelkaStr label;
    int16_t small = 0;
    uint8_t letter = 0;
    // The locals start with values other than the expected ones, here an assigned id, so a value
    // that was never read cannot pass by chance.
    NetworkViewID id = NetworkViewID::SceneID(5);
    // The reads must follow the order in which the script writes. A changed order in StateScript
    // needs the same change here and in the arriving stream below.
    reader.SerializeBool(on);
    reader.SerializeInt(count);
    reader.SerializeFloat(speed);
    reader.SerializeVector3(place);
    reader.SerializeQuaternion(turn);
    reader.SerializeString(label);
    reader.SerializeShort(small);
    reader.SerializeByte(letter);
    reader.SerializeViewID(id);
    // A read past the end would leave later values unset, so the packer is checked before they are
    // compared.
    ASSERT_TRUE(reader.IsOk());
    EXPECT_TRUE(on);
    EXPECT_EQ(count, 7);
    EXPECT_EQ(speed, 2.5f);
    EXPECT_EQ(place, Vector3f(1, 2, 3));
    EXPECT_EQ(turn, Quaternionf(0, 0.6f, 0, 0.8f));
    EXPECT_EQ(label, "hi");
    EXPECT_EQ(small, -3);
    EXPECT_EQ(letter, 'k');
    EXPECT_TRUE(id.IsUnassigned());
    // Nothing is left over: the script wrote these nine values and no more.
    EXPECT_EQ(stream.GetNumberOfUnreadBits(), 0u);

    // Other values arrive and the script takes them.
    RakNet::BitStream arriving;
    StatePacker packer(arriving, false);
    // Each value differs from what the script holds and wrote above, so the journal line can show
    // them only if the script really took them.
    bool off = false;
    int32_t many = 12;
    float slow = 0.25f;
    Vector3f there(0, 9, 0);
    Quaternionf level(0, 0, 0, 1);
    VelkaStr name = "far";
    int16_t tiny = 4;
    uint8_t z = 'z';
    NetworkViewID other = NetworkViewID::AllocatedID(33);
    packer.SerializeBool(off);
    packer.SerializeInt(many);
    packer.SerializeFloat(slow);
    packer.SerializeVector3(there);
    packer.SerializeQuaternion(level);
    packer.SerializeString(name);
    packer.SerializeShort(tiny);
    packer.SerializeByte(z);
    packer.SerializeViewID(other);
    StatePacker unpacker(arriving, true);
    NetworkMessageInfo arrival;
    arrival.sender = 2;
    SerializeScriptState(*script, unpacker, arrival);
    // The 9 and the 0 are again the two y values, and the 33 is the number of the allocated view
    // id. Sender 2 comes from the message info, not from the stream.
    EXPECT_EQ(ScriptComponentTest::Journal(log).back(), "read False 12 0.25 9 0 far 4 z 33 sender 2");
    EXPECT_TRUE(log.Messages(LogType_Error).empty());
}

TEST_F(LegacyNetworkScriptingTest, AViewObservingAScriptCarriesTheScriptsOwnState)
{
    Velka::GameObject* go = Make("observed");
    MonoBehaviour* script = ScriptComponentTest::AddScript(*go, "StateScript");
    VelkaStr error;
    auto* view = static_cast<NetworkView*>(AddComponentWithRequirements(*go, CLASS_ID(NetworkView), nullptr, &error));
    ASSERT_NE(view, nullptr) << error;
    // Observing the script is what sends its own state through the view. The id must be set before
    // packing because the state header carries it.
    view->SetObserved(script);
    view->SetViewID(NetworkViewID::SceneID(4));
    LogCapture log;
    RakNet::BitStream stream;
    view->PackState(stream, nullptr, nullptr, 0, kMsgStateInitial);
    EXPECT_EQ(ScriptComponentTest::Journal(log), (Strings{"wrote True 7 2.5 2 0.6 hi -3 k 0 sender -1 writing"}));
    // A packed state starts with a header of message number and view id. It has to be read off
    // first, since the script's values begin right behind it.
    StateHeader header;
    ASSERT_TRUE(ReadStateHeader(stream, header));
    EXPECT_EQ(header.number, kMsgStateInitial);
    EXPECT_EQ(header.view, NetworkViewID::SceneID(4));
    StatePacker reader(stream, true);
    bool on = false;
    int32_t count = 0;
    reader.SerializeBool(on);
    reader.SerializeInt(count);
    EXPECT_TRUE(on);
    EXPECT_EQ(count, 7);

    // The same bytes unpacked into the view reach the script as arriving state.
    stream.ResetReadPointer();
    // After rewinding, the header is read again to put the stream at the first state value, which
    // is where UnpackState has to start.
    ASSERT_TRUE(ReadStateHeader(stream, header));
    view->SetStateSynchronization(kNetworkSyncUnreliable);
    NetworkMessageInfo info;
    info.sender = 6;
    view->UnpackState(stream, info, kMsgStateInitial);
    // The values are those packed above; only the sender has changed, from -1 to the 6 of the
    // message info.
    EXPECT_EQ(ScriptComponentTest::Journal(log).back(), "read True 7 2.5 2 0.6 hi -3 k 0 sender 6");
}

TEST_F(LegacyNetworkScriptingTest, ArgumentsWrittenForTheFirstDeclaringScriptArriveAtEvery)
{
    Velka::GameObject* go = Make("sender");
    ScriptComponentTest::AddScript(*go, "RPCReceiver");
    ScriptComponentTest::AddScript(*go, "RPCSecondReceiver");
    LogCapture log;
    RakNet::BitStream stream;
    // The stream gets the arguments alone, without an envelope, which is the form InvokeRPC reads.
    // The first script that declares the name decides the types, so the other declarations of it
    // have to fit the same data.
    ASSERT_TRUE(WriteRPCArguments(*go, "Hello", stream, HelloArguments("over").Make()));
    EXPECT_TRUE(log.Messages(LogType_Error).empty());
    EXPECT_TRUE(InvokeRPC(*go, "Hello", stream, 2, 0, NetworkViewID::SceneID(3)));
    EXPECT_EQ(ScriptComponentTest::Journal(log),
              (Strings{"Hello True -42 0.5 over 1,2,3 1 target 77 sender 2 view 3 scene True", "Second -42 over"}));

    // A text past 4095 bytes is still sent, cut by the compressor.
    RakNet::BitStream longer;
    // The too long text logs an error, yet the result is true: here an error in the log does not
    // mean that nothing was written.
    EXPECT_TRUE(WriteRPCArguments(*go, "Hello", longer, HelloArguments(std::string(5000, 'x')).Make()));
    EXPECT_TRUE(HasError(log, "Strings sent via RPC calls may not be larger than 4096 UTF8 characters"));
}

TEST_F(LegacyNetworkScriptingTest, ArgumentsThatCannotBeSentAreRefusedWithTheirReason)
{
    Velka::GameObject* go = Make("refuser");
    ScriptComponentTest::AddScript(*go, "RPCReceiver");
    MonoClass* int32 = monoapi::mono_get_int32_class();
    // The expected counts are those of the declaration, so Hello expects 8 with its message info
    // although a sender supplies 7. Parameter numbers in the messages start at 0.
    const struct
    {
        const char* what;
        const char* name;
        ManagedArguments arguments;
        const char* error;
    } cases[] = {
        {"two short", "Hello", ManagedArguments().Box(int32, 1).Box(int32, 2),
         "Sending RPC 'Hello' failed because the number of supplied parameters doesn't match the rpc declaration. Expected 8 but got 2 "
         "parameters."},
        {"one short", "Player", ManagedArguments(),
         "Sending RPC 'Player' failed because the number of supplied parameters doesn't match the RPC declaration. Expected 1 but got 0 "
         "parameters."},
        {"null", "Hello", HelloArguments("x"), "Sending RPC failed because 'Hello' parameter 3 was null"},
        {"mismatch", "Hello", HelloArguments("x"),
         "Sending RPC failed because 'Hello' parameter 2 didn't match the RPC declaration. Expected 'Single' but got 'Int32'"},
        {"string array", "Names", ManagedArguments(), "Sending RPC failed because 'Names' parameter 0 (String[]) is not supported."},
        {"undeclared", "Missing", ManagedArguments(),
         "RPC call failed because the function 'Missing' does not exist in the any script attached to'refuser'"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Works on a copy, as the table is const. Three of the cases are finished here by their
        // label, so renaming a label in the table without changing its test below would send
        // unaltered arguments.
        ManagedArguments arguments = c.arguments;
        // Index 3 is the text, the one value of Hello that is a reference type in its declaration.
        if (std::string(c.what) == "null")
            arguments.values[3] = nullptr;
        // A boxed int in the place of the float at index 2. It is refused and not converted,
        // although C# itself would widen an int to a float.
        if (std::string(c.what) == "mismatch")
        {
            int32_t notAFloat = 5;
            arguments.values[2] = monoapi::mono_value_box(scripting_domain_get(), int32, &notAFloat);
        }
        // The array holds one null element, but the message names the declared type String[],
        // which is what the refusal is about.
        if (std::string(c.what) == "string array")
        {
            MonoArray* names = scripting_array_new(monoapi::mono_get_string_class(), sizeof(MonoObject*), 1);
            arguments.values = {reinterpret_cast<MonoObject*>(names)};
        }
        // A new capture for each case, so an error of an earlier one cannot satisfy a later check.
        LogCapture log;
        RakNet::BitStream stream;
        EXPECT_FALSE(WriteRPCArguments(*go, c.name, stream, arguments.Make()));
        // On a failure the first logged error is printed, which shows at once how the wording
        // differs.
        EXPECT_TRUE(HasError(log, c.error)) << (log.Messages(LogType_Error).empty() ? "" : log.Messages(LogType_Error).front());
    }
}

TEST_F(LegacyNetworkScriptingTest, APeersBufferedRPCReachesTheScriptsAndALaterPeer)
{
    // This test runs a real server and real peers over loopback, so it needs the manager that the
    // fixture does not provide.
    auto* manager = static_cast<NetworkManager*>(Object::Produce(CLASS_ID(NetworkManager), 0, kMemBaseObject, kObjectCreationLocked));
    manager->Reset();
    manager->AwakeFromLoad(kDefaultAwakeFromLoad);
    manager->GetSession().SetBindAddress("127.0.0.1");
    SetManagerPtrInContext(ManagerContext::kNetworkManager, manager);
    Velka::GameObject* go = Make("deck");
    // The script's class reports Hello as it loads.
    ScriptComponentTest::AddScript(*go, "RPCReceiver");
    VelkaStr error;
    auto* view = static_cast<NetworkView*>(AddComponentWithRequirements(*go, CLASS_ID(NetworkView), nullptr, &error));
    ASSERT_NE(view, nullptr) << error;
    // With state synchronization off the view sends no state of its own, which leaves the RPC as
    // the traffic under test.
    view->SetStateSynchronization(kNetworkSyncOff);
    // The envelope below is addressed to SceneID 1, so the view must carry that id for the RPC to
    // find this object.
    view->SetViewID(NetworkViewID::SceneID(1));
    // 0 means success. The port is not assumed: join asks the session for it.
    ASSERT_EQ(manager->GetSession().InitializeServer(4, 0), 0);

    TestLegacyGamePeer first, late;
    // Connects a peer and takes it through the init exchange, giving back the server's address
    // through the reference. It reports failure by its result because gtest's ASSERT macros cannot
    // be used in a function that returns a value.
    auto join = [&](TestLegacyGamePeer& peer, RakNet::SystemAddress& server) {
        TestLegacyGamePeer::Received accepted, init;
        if (!peer.ConnectTo(static_cast<uint16_t>(manager->GetSession().GetLocalPort())))
            return false;
        // Updates the server and the joining peer in turn on this thread until the condition holds
        // or the wait gives up.
        auto pump = [&](auto condition) {
            return WaitUntil([&] {
                manager->NetworkUpdate();
                peer.Update();
                return condition();
            });
        };
        if (!pump([&] { return peer.Take(RakNet::kMsgConnectionRequestAccepted, accepted); }))
            return false;
        server = accepted.sender;
        peer.Send({kMsgClientInit, 0, 0, 0, 1}, accepted.sender);
        return pump([&] { return peer.Take(kMsgServerInit, init); });
    };
    RakNet::SystemAddress server;
    ASSERT_TRUE(join(first, server));

    LogCapture log;
    RakNet::BitStream rpc;
    // The order is envelope, then arguments, as the receiver and CaptureLateHello read them.
    WriteRPCEnvelope(rpc, RPCEnvelope{NetworkViewID::SceneID(1), kRPCAllBuffered, false, -1});
    WriteHello(rpc);
    const RakNet::RakNetTime now = RakNet::GetTime();
    ASSERT_TRUE(first.Peer().RPC("Hello", &rpc, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0, server, false, &now));
    // An RPC needs several updates on both sides to get through, so the test waits for the first
    // journal line and not for a fixed number of rounds.
    ASSERT_TRUE(WaitUntil([&] {
        manager->NetworkUpdate();
        first.Update();
        return !ScriptComponentTest::Journal(log).empty();
    }));
    // View 1 is the one in the envelope. Sender 1 is the player index of the first peer as the
    // server knows it.
    EXPECT_EQ(ScriptComponentTest::Journal(log), (Strings{"Hello True -42 0.5 over 1,2,3 1 target 77 sender 1 view 1 scene True"}));
    // The mode kRPCAllBuffered makes the manager keep the call after running it. This stored copy
    // is what the later peer receives.
    EXPECT_EQ(manager->GetBufferedRPCs().size(), 1u);

    // A later player gets the buffered RPC as it was sent.
    s_LateHello = {};
    // The handler has to be registered before the join, because the buffered call may arrive while
    // join is still updating the peer.
    late.Peer().RegisterAsRemoteProcedureCall("Hello", &CaptureLateHello);
    RakNet::SystemAddress again;
    ASSERT_TRUE(join(late, again));
    ASSERT_TRUE(WaitUntil([&] {
        manager->NetworkUpdate();
        late.Update();
        return s_LateHello.count == 1;
    }));
    EXPECT_EQ(s_LateHello.envelope.mode, kRPCAllBuffered);
    EXPECT_EQ(s_LateHello.envelope.view, NetworkViewID::SceneID(1));
    EXPECT_TRUE(s_LateHello.flag);
    EXPECT_EQ(s_LateHello.number, -42);
    // The scripts here ran once: the replay is for the new player only.
    EXPECT_EQ(ScriptComponentTest::Journal(log).size(), 1u);

    // The slot is emptied before the manager is destroyed, so a lookup through the context cannot
    // return a dead object.
    SetManagerPtrInContext(ManagerContext::kNetworkManager, nullptr);
    DestroySingleObject(manager);
}

TEST_F(LegacyNetworkScriptingTest, AViewLoadedFromASceneFileCarriesItsLoadedScriptsStateAndItsRPCsReachTheScripts)
{
    // "deck": a Transform, StateScript, RPCReceiver and a view observing StateScript.
    constexpr SInt64 kStateScript = 1, kReceiverScript = 2, kDeck = 10, kState = 12, kReceiver = 13, kView = 14;
    // All four combinations of byte order and type trees. Without type trees the file does not
    // describe its own fields, so the loader has to rely on the layout it knows.
    const struct
    {
        bool bigEndian, typeTrees;
    } forms[] = {{false, true}, {true, true}, {false, false}, {true, false}};
    TemporaryFolder folder("velka-network-scene");
    int file = 0;
    for (const auto& form : forms)
    {
        SCOPED_TRACE(testing::Message() << "big " << form.bigEndian << " trees " << form.typeTrees);
        SceneFileFixture fixture(form.bigEndian, form.typeTrees);
        // The script assets get the local IDs 1 and 2, by which the two behaviours below name
        // their class. The assembly and namespace must match the compiled scripts, or the
        // behaviours would load without a class.
        for (const auto& [localID, className] : {std::pair{kStateScript, "StateScript"}, std::pair{kReceiverScript, "RPCReceiver"}})
        {
            StoredMonoScript script;
            script.name = className;
            script.className = className;
            script.nameSpace = "Callbacks";
            script.assemblyName = "Assembly-CSharp.dll";
            AddMonoScriptToDescription(fixture.Description(), localID, script);
        }
        StoredGameObject deck;
        deck.localID = kDeck;
        deck.name = "deck";
        // Each pair is a type number and a local ID. The IDs must be those of the entries added
        // below: 11 for the transform, 12 and 13 for the scripts, 14 for the view.
        deck.components = {{4, kDeck + 1}, {114, kState}, {114, kReceiver}, {148, kView}};
        fixture.Add(deck);
        StoredTransform transform;
        transform.localID = kDeck + 1;
        transform.gameObject = kDeck;
        fixture.Add(transform);
        AddMonoBehaviourToDescription(fixture.Description(), {kState, kDeck, true, kStateScript, ""});
        AddMonoBehaviourToDescription(fixture.Description(), {kReceiver, kDeck, true, kReceiverScript, ""});
        // The view refers to what it observes by local ID, here 12 for the state script. The 4 is
        // its scene id, which the checks below expect as SceneID(4).
        AddNetworkViewToDescription(fixture.Description(), kView, {true, kNetworkSyncUnreliable, kState, 4, 1, kDeck});

        // Opened before the load, so that the final check for errors covers loading as well.
        LogCapture log;
        // The counter gives each form a file of its own. The result maps local IDs in the file to
        // the instance IDs of the loaded objects.
        const std::map<int64_t, int> loaded =
            ScriptComponentTest::LoadSceneFile(fixture, folder.PathOf("network" + std::to_string(file++) + ".assets"));
        ASSERT_FALSE(loaded.empty());
        // The object was not created through Make, so it has to be noted for the cleanup here.
        m_Made.push_back(loaded.at(kDeck));
        auto* view = dynamic_cast<NetworkView*>(Object::IDToPointer(loaded.at(kView)));
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->GetStateSynchronization(), kNetworkSyncUnreliable);
        EXPECT_EQ(view->GetViewID(), NetworkViewID::SceneID(4));
        ASSERT_NE(view->GetObserved(), nullptr);
        // The reference in the file was local ID 12, and after loading it must point to the very
        // instance made from that entry, not merely to some script.
        EXPECT_EQ(view->GetObserved()->GetInstanceID(), loaded.at(kState));

        // The observed script packs its own state.
        RakNet::BitStream stream;
        view->PackState(stream, nullptr, nullptr, 0, kMsgStateInitial);
        EXPECT_EQ(ScriptComponentTest::Journal(log), (Strings{"wrote True 7 2.5 2 0.6 hi -3 k 0 sender -1 writing"}));
        StateHeader header;
        // Header and state are packed just as for a view built in code, so the id read here is the
        // one loaded from the file.
        ASSERT_TRUE(ReadStateHeader(stream, header));
        EXPECT_EQ(header.view, NetworkViewID::SceneID(4));

        // An RPC on the loaded object reaches the loaded receiver; the state script declares none.
        RakNet::BitStream arguments;
        WriteHello(arguments);
        EXPECT_TRUE(InvokeRPC(view->GetGameObject(), "Hello", arguments, 2, 0, NetworkViewID::SceneID(4)));
        // The receiver's line is the last one, with sender 2 and view 4 from the call above. The
        // state script stands before it on the object, and its lack of a Hello must neither stop
        // the call nor log an error.
        EXPECT_EQ(ScriptComponentTest::Journal(log).back(), "Hello True -42 0.5 over 1,2,3 1 target 77 sender 2 view 4 scene True");
        EXPECT_TRUE(log.Messages(LogType_Error).empty());
    }
}
