// The legacy networking's script API driven from C#: view-ID texts and
// comparisons, the group limit, a peer with no connection and with one,
// refusals for players that are not connected, the null checks of views,
// streams and prefabs, a released ping, the settings round trip, host data
// in record order, and the table's names.
#include <gtest/gtest.h>

#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/TestSupport/ScriptComponentFixture.h"
#include "Runtime/Mono/TestSupport/ScriptComponentTestSupport.h"
#include "Runtime/Network/Legacy/Manager/NetworkManager.h"
#include "Runtime/Network/Legacy/Manager/NetworkView.h"
#include "Runtime/Network/Legacy/MasterServer/MasterServerInterface.h"
#include "Runtime/Network/Legacy/Messages/LegacyMessages.h"
#include "Runtime/Network/Legacy/Scripting/LegacyNetworkBindings.h"
#include "Runtime/Network/Legacy/Scripting/LegacyNetworkScripting.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "TestSupport/LegacyNetworkPeers/LegacyNetworkPeers.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/WaitUntil.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{
// Each test gets one object named "probe" with the NetworkBindingProbe script on it and calls the
// script's C# methods by name. A method answers one line of text, so a single string comparison
// covers many bindings at once. A network manager is there only after StartManager.
class LegacyNetworkBindingsTest : public ScriptComponentFixture
{
protected:
    void SetUp() override
    {
        // The native functions must be in place before the script runtime comes up in the next
        // call, and the three native classes have to be registered in that same start.
        InstallLegacyNetworkScripting();
        ASSERT_TRUE(
            ScriptComponentTest::SetUp({&RegisterClass_NetworkView, &RegisterClass_NetworkManager, &RegisterClass_MasterServerInterface}));
        ScriptComponentFixture::SetUp();
        m_Object = ScriptComponentTest::NewGameObject("probe");
        m_Probe = ScriptComponentTest::AddScript(*m_Object, "NetworkBindingProbe");
        ASSERT_NE(m_Probe, nullptr);
    }
    // Teardown runs against the order of the setup. The session is closed while its manager still
    // exists, the context slot is emptied so that no binding can find a dying manager, and the
    // bindings go last, after the scripts that call them.
    void TearDown() override
    {
        if (m_Manager != nullptr)
        {
            m_Manager->GetSession().Disconnect(0, true);
            SetManagerPtrInContext(ManagerContext::kNetworkManager, nullptr);
            DestroySingleObject(m_Manager);
        }
        ScriptComponentFixture::TearDown();
        UninstallLegacyNetworkScripting();
    }
    // Does by hand what loading a scene would do for a manager: produce, Reset, AwakeFromLoad,
    // then entry in the context, where the bindings look for it. The bind address is set before a
    // server can start, which keeps the tests on the loopback interface. Call it at most once in a
    // test, since TearDown destroys only the manager that m_Manager holds.
    NetworkManager& StartManager()
    {
        m_Manager = static_cast<NetworkManager*>(Object::Produce(CLASS_ID(NetworkManager), 0, kMemBaseObject, kObjectCreationLocked));
        m_Manager->Reset();
        m_Manager->AwakeFromLoad(kDefaultAwakeFromLoad);
        m_Manager->GetSession().SetBindAddress("127.0.0.1");
        SetManagerPtrInContext(ManagerContext::kNetworkManager, m_Manager);
        return *m_Manager;
    }
    // The view goes on the probe's own object. If the component is refused, the reason from
    // AddComponentWithRequirements becomes the failure text.
    NetworkView& AddView()
    {
        VelkaStr error;
        auto* view = static_cast<NetworkView*>(AddComponentWithRequirements(*m_Object, CLASS_ID(NetworkView), nullptr, &error));
        EXPECT_NE(view, nullptr) << error;
        return *view;
    }

    // Calls a probe method with its arguments (ints or structs by address)
    // and answers the line it returned.
    struct Argument
    {
        // The kind says which of the two fields counts: number for kInt, address for kStruct. A
        // struct is handed on by address and not copied here, so the variable must live until Call
        // returns.
        enum Kind
        {
            kInt,
            kStruct
        } kind;
        int number = 0;
        void* address = nullptr;
    };
    static Argument Int(int value) { return {Argument::kInt, value, nullptr}; }
    static Argument Struct(void* address) { return {Argument::kStruct, 0, address}; }
    // Arguments are added in the order given, which must be the order of the C# parameters. An
    // exception that leaves the probe fails the test, so methods that expect one have to catch it
    // themselves. The result is read as a string, hence only methods returning a string may be
    // called; a null one reads "(null)" and so differs from an empty text.
    std::string Call(const char* method, const std::vector<Argument>& arguments = {})
    {
        ScriptingInvocation invocation(m_Probe->GetInstance(), method);
        EXPECT_FALSE(invocation.m_Method.IsNull()) << method;
        for (const Argument& argument : arguments)
        {
            if (argument.kind == Argument::kInt)
                invocation.AddInt(argument.number);
            else
                invocation.AddStruct(argument.address);
        }
        MonoObject* thrown = nullptr;
        MonoObject* result = invocation.Invoke(&thrown);
        EXPECT_EQ(thrown, nullptr) << method;
        return result != nullptr ? scripting_cpp_string_for(reinterpret_cast<MonoString*>(result)).c_str() : std::string("(null)");
    }
    // Matches the whole message, not a part of it, so a change in wording or spacing counts as
    // missing.
    static bool HasMessage(const LogCapture& log, LogType type, const std::string& text)
    {
        for (const std::string& message : log.Messages(type))
            if (message == text)
                return true;
        return false;
    }

    Velka::GameObject* m_Object = nullptr;
    MonoBehaviour* m_Probe = nullptr;
    NetworkManager* m_Manager = nullptr;
};
} // namespace

TEST_F(LegacyNetworkBindingsTest, ViewIDsGiveTheirSceneOrAllocatedTextAndCompareAllThreeFields)
{
    StartManager();
    // After the text come equal and not equal, which swap when the kind (second row) or the level
    // prefix (third row) differs. The next column is True only for the id whose fields are all
    // zero. The last one is the owner, 0 for the scene id and -1 for the others. Kind 7 reads as
    // allocated just as kind 0 does: only kind 1 gives the scene text.
    const struct
    {
        NetworkViewID id;
        NetworkViewID other;
        const char* expected;
    } cases[] = {
        // level prefix, id, kind; scene ids are the server's, and a
        // disconnected peer owns no allocated one.
        {{2, 5, 1}, {2, 5, 1}, "SceneID: 5 Level Prefix: 2|True|False|False|False|0"},
        {{2, 5, 0}, {2, 5, 1}, "AllocatedID: 5|False|True|False|False|-1"},
        {{2, 5, 7}, {3, 5, 7}, "AllocatedID: 5|False|True|False|False|-1"},
        {{0, 0, 0}, {0, 0, 0}, "AllocatedID: 0|True|False|True|False|-1"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.expected);
        // The table is const while Struct takes a plain pointer, so the ids are copied to locals
        // first.
        NetworkViewID id = c.id, other = c.other;
        EXPECT_EQ(Call("ViewIDText", {Struct(&id), Struct(&other)}), c.expected);
    }
}

TEST_F(LegacyNetworkBindingsTest, AGroupOf32IsRefusedWithItsMessageAndTheOldGroupKept)
{
    StartManager();
    AddView();
    LogCapture log;
    // 32 is the first value past the range: the answer is still the 3 that was set before it. The
    // second call uses both ends of the range, 31 and then 0.
    EXPECT_EQ(Call("Group", {Int(3), Int(32)}), "3");
    EXPECT_TRUE(HasMessage(log, LogType_Error, "Groups must be between 0 and 31."));
    EXPECT_EQ(Call("Group", {Int(31), Int(0)}), "0");
}

TEST_F(LegacyNetworkBindingsTest, APeerWithoutConnectionsAnswersNeutrally)
{
    // The same answers with a manager and without one.
    for (bool withManager : {false, true})
    {
        SCOPED_TRACE(withManager);
        // The pass without a manager has to come first, because a started manager stays in the
        // context until TearDown.
        if (withManager)
            StartManager();
        // A player crosses into C# as a struct holding just its index, so the address of an
        // int32_t can stand for one.
        int32_t stranger = 7;
        EXPECT_EQ(Call("Unconnected", {Struct(&stranger)}), "0|Disconnected|False|False|-1||0|0");
    }
}

TEST_F(LegacyNetworkBindingsTest, AServerListsItsClientsAndRefusesPlayersItDoesNotKnow)
{
    NetworkManager& manager = StartManager();
    // The view needs its id before the refusals below: the scope message names it as SceneID: 1.
    AddView().SetViewID(NetworkViewID::SceneID(1));
    // The port in the expected text is read from the session after the start, so the test does not
    // depend on a fixed port being free.
    const std::string started = Call("Server", {Int(0)});
    EXPECT_EQ(started, "NoError|Server|True|0|" + std::to_string(manager.GetSession().GetLocalPort()) + "|4");
    EXPECT_EQ(Call("Connections"), "0");

    TestLegacyGamePeer client;
    ASSERT_TRUE(client.ConnectTo(static_cast<uint16_t>(manager.GetSession().GetLocalPort())));
    TestLegacyGamePeer::Received accepted, init;
    // Server and client both run on this thread. Each try has to update the two of them, or one
    // side's messages would never be handled and the wait would run out.
    auto pump = [&](auto condition) {
        return WaitUntil([&] {
            manager.NetworkUpdate();
            client.Update();
            return condition();
        });
    };
    // Joining takes two steps. The accepted connection gives the server's address, the client init
    // is sent to that address, and the server's init is the sign that the server has handled it.
    ASSERT_TRUE(pump([&] { return client.Take(RakNet::kMsgConnectionRequestAccepted, accepted); }));
    client.Send({kMsgClientInit, 0, 0, 0, 1}, accepted.sender);
    ASSERT_TRUE(pump([&] { return client.Take(kMsgServerInit, init); }));
    const std::vector<int32_t> players = manager.GetSession().GetConnections();
    ASSERT_EQ(players.size(), 1u);
    // The index comes from the session and the port from the client itself, so neither is assumed.
    // With one client the line starts with 1, followed by that player's entry.
    EXPECT_EQ(Call("Connections"),
              "1|" + std::to_string(players[0]) + "@127.0.0.1:" + std::to_string(client.Peer().GetInternalID().port) + " True");

    // Capturing starts only after the join, so the messages searched below come from the refusals
    // and not from the handshake.
    LogCapture log;
    // Only one client has joined, and 40 is not its index. The number comes back in the scope
    // message, just as 999 does in the lookup message.
    int32_t stranger = 40;
    NetworkViewID unknown = NetworkViewID::AllocatedID(999);
    EXPECT_EQ(Call("Refusals", {Struct(&stranger), Struct(&unknown)}), "-4|False|True|-1|-1");
    // The texts are fixed but their severity is not: a message counts whether it was logged as an
    // error, a warning or a plain line.
    for (const char* error :
         {"Can't send RPC function because the target is not connected to the server.",
          "Couldn't close connection because the player is not connected.",
          "SetReceivingEnabled failed because the player is not connected.",
          "SetSendingEnabled failed because the player is not connected.", "You may not be connected when initializing security layer.",
          "Empty host IP list given in Connect", "Player index 40 not found when setting scope in network view SceneID: 1 Level Prefix: 0",
          "View ID AllocatedID: 999 not found during lookup. Strange behaviour may occur"})
        EXPECT_TRUE(HasMessage(log, LogType_Error, error) || HasMessage(log, LogType_Warning, error) || HasMessage(log, LogType_Log, error))
            << error;
}

TEST_F(LegacyNetworkBindingsTest, DestroyedViewsStrayStreamsAndNullPrefabsRaiseNullReferences)
{
    StartManager();
    AddView();
    // Each entry is the caught exception's type and, after the colon, its message. Two carry
    // CHECK_PTR and the other five have an empty message, so the text also shows which kind of
    // check refused the call.
    EXPECT_EQ(Call("NullChecks"), "NullReferenceException:|NullReferenceException:|NullReferenceException:|NullReferenceException:|"
                                  "NullReferenceException:CHECK_PTR|NullReferenceException:CHECK_PTR|NullReferenceException:|True");
}

TEST_F(LegacyNetworkBindingsTest, AReleasedPingReadsAsOneThatNeverFinished)
{
    // Without a network manager the ping is never sent: nothing finishes it
    // before the release.
    EXPECT_EQ(Call("ReleasedPing"), "False|-1|[]");
}

TEST_F(LegacyNetworkBindingsTest, SettingsWrittenFromScriptsReachTheSessionAndTheMasterServer)
{
    NetworkManager& manager = StartManager();
    // The fixture knows nothing of this second manager, so the test enters it in the context and
    // removes it again itself.
    auto* master =
        static_cast<MasterServerInterface*>(Object::Produce(CLASS_ID(MasterServerInterface), 0, kMemBaseObject, kObjectCreationLocked));
    master->Reset();
    SetManagerPtrInContext(ManagerContext::kMasterServerInterface, master);
    // This line shows what the script reads back after writing. The native checks after it show
    // that the values arrived in the manager, the session and the master server, which a getter
    // merely matching its setter would not prove.
    EXPECT_EQ(Call("Settings"),
              "20|250|Informational|False|secret|127.0.0.9:4321 True relay|127.0.0.7:1234|127.0.0.8:5555|127.0.0.6:2345 30 True");
    LegacyNetworkSession& session = manager.GetSession();
    EXPECT_EQ(manager.GetSendRate(), 20.0f);
    EXPECT_EQ(session.GetMinimumAllocatableViewIDs(), 250);
    // The level the script calls Informational is 1 on the native side.
    EXPECT_EQ(manager.GetDebugLevel(), 1);
    char text[32];
    session.GetProxyAddress().ToString(true, text, sizeof(text));
    EXPECT_STREQ(text, "127.0.0.9:4321");
    session.GetConnectionTesterAddress().ToString(true, text, sizeof(text));
    EXPECT_STREQ(text, "127.0.0.7:1234");
    master->GetAddress().ToString(true, text, sizeof(text));
    EXPECT_STREQ(text, "127.0.0.6:2345");
    EXPECT_EQ(session.GetProxyPassword(), "relay");
    // The slot is emptied before the object goes, as in TearDown. The checks above are all
    // EXPECTs, so a failed one still gets here.
    SetManagerPtrInContext(ManagerContext::kMasterServerInterface, nullptr);
    DestroySingleObject(master);
}

TEST_F(LegacyNetworkBindingsTest, HostDataIsFilledInRecordOrder)
{
    // The first record gives a value to everything the text shows, and its two addresses come out
    // joined by a comma. The second sets only type and name, so the defaults show: 0/0 players, no
    // address, port 0, no password, and an empty comment and guid.
    HostRecord first;
    first.useNat = 1;
    first.gameType = "race";
    first.gameName = "Night cup";
    first.connectedPlayers = 2;
    first.playerLimit = 8;
    first.ip = {"10.0.0.2", "127.0.0.1"};
    first.port = 25002;
    first.passwordProtected = true;
    first.comment = "fast";
    first.guid = "1234";
    HostRecord second;
    second.gameType = "race";
    second.gameName = "x";
    MonoArray* hosts = NewHostDataArray({first, second});
    ASSERT_EQ(scripting_array_length(hosts), 2);
    // Call passes only ints and structs, so the array needs an invocation of its own.
    ScriptingInvocation invocation(m_Probe->GetInstance(), "Hosts");
    invocation.AddArray(hosts);
    MonoObject* thrown = nullptr;
    MonoObject* text = invocation.Invoke(&thrown);
    ASSERT_EQ(thrown, nullptr);
    EXPECT_EQ(std::string(scripting_cpp_string_for(reinterpret_cast<MonoString*>(text)).c_str()),
              "[True race Night cup 2/8 10.0.0.2,127.0.0.1:25002 True fast 1234][False race x 0/0 :0 False  ]");
    // No records give an array of length 0, not null, so a script can loop over the result without
    // a check.
    EXPECT_EQ(scripting_array_length(NewHostDataArray({})), 0);
}

// A plain TEST without the fixture: it reads only the static table and needs no script runtime.
TEST(LegacyNetworkBindingsTable, HoldsEveryNameOfTheScriptAPIExactlyOnce)
{
    const std::map<std::string, std::vector<std::string>> classes = {
        {"NetworkPlayer",
         {"Internal_GetIPAddress", "Internal_GetPort", "Internal_GetExternalIP", "Internal_GetExternalPort", "Internal_GetLocalIP",
          "Internal_GetLocalPort", "Internal_GetPlayerIndex", "Internal_GetGUID", "Internal_GetLocalGUID"}},
        {"NetworkViewID",
         {"INTERNAL_get_unassigned", "INTERNAL_CALL_Internal_IsMine", "INTERNAL_CALL_Internal_GetOwner", "INTERNAL_CALL_Internal_GetString",
          "INTERNAL_CALL_Internal_Compare"}},
        {"Ping", {".ctor", "DestroyPing", "get_isDone", "get_time", "get_ip"}},
        {"NetworkView",
         {"Internal_RPC", "Internal_RPC_Target", "get_observed", "set_observed", "get_stateSynchronization", "set_stateSynchronization",
          "Internal_GetViewID", "INTERNAL_CALL_Internal_SetViewID", "get_group", "set_group", "SetScope", "INTERNAL_CALL_Find"}},
        {"Network",
         {"InitializeServer",
          "Internal_InitializeServerDeprecated",
          "get_incomingPassword",
          "set_incomingPassword",
          "get_logLevel",
          "set_logLevel",
          "InitializeSecurity",
          "Internal_ConnectToSingleIP",
          "Internal_ConnectToGuid",
          "Internal_ConnectToIPs",
          "Disconnect",
          "CloseConnection",
          "get_connections",
          "Internal_GetPlayer",
          "Internal_AllocateViewID",
          "INTERNAL_CALL_Instantiate",
          "INTERNAL_CALL_Destroy",
          "DestroyPlayerObjects",
          "INTERNAL_CALL_Internal_RemoveRPCs",
          "get_isClient",
          "get_isServer",
          "get_peerType",
          "SetLevelPrefix",
          "GetLastPing",
          "GetAveragePing",
          "get_sendRate",
          "set_sendRate",
          "get_isMessageQueueRunning",
          "set_isMessageQueueRunning",
          "SetReceivingEnabled",
          "Internal_SetSendingGlobal",
          "Internal_SetSendingSpecific",
          "Internal_GetTime",
          "get_minimumAllocatableViewIDs",
          "set_minimumAllocatableViewIDs",
          "get_useNat",
          "set_useNat",
          "get_natFacilitatorIP",
          "set_natFacilitatorIP",
          "get_natFacilitatorPort",
          "set_natFacilitatorPort",
          "TestConnection",
          "TestConnectionNAT",
          "get_connectionTesterIP",
          "set_connectionTesterIP",
          "get_connectionTesterPort",
          "set_connectionTesterPort",
          "HavePublicAddress",
          "get_maxConnections",
          "set_maxConnections",
          "get_proxyIP",
          "set_proxyIP",
          "get_proxyPort",
          "set_proxyPort",
          "get_useProxy",
          "set_useProxy",
          "get_proxyPassword",
          "set_proxyPassword"}},
        {"BitStream",
         {"Serializeb", "Serializec", "Serializes", "Serializei", "Serializef", "INTERNAL_CALL_Serializeq", "INTERNAL_CALL_Serializev",
          "INTERNAL_CALL_Serializen", "get_isReading", "get_isWriting", "Serialize"}},
        {"MasterServer",
         {"get_ipAddress", "set_ipAddress", "get_port", "set_port", "RequestHostList", "PollHostList", "RegisterHost", "UnregisterHost",
          "ClearHostList", "get_updateRate", "set_updateRate", "get_dedicatedServer", "set_dedicatedServer"}},
        {"NetworkMessageInfo", {"NullNetworkView"}},
    };
    // A multiset keeps duplicates. A name entered twice counts 2 and fails the check for 1, where
    // a set would hide it.
    std::multiset<std::string> rows;
    // The names end with a null entry. Names and functions are parallel arrays, so row i of one
    // belongs to row i of the other, and a row must be added to both.
    for (int i = 0; kLegacyNetworkBindings.names[i] != nullptr; ++i)
    {
        rows.insert(kLegacyNetworkBindings.names[i]);
        EXPECT_NE(kLegacyNetworkBindings.functions[i], nullptr) << kLegacyNetworkBindings.names[i];
    }
    size_t expected = 0;
    for (const auto& [klass, names] : classes)
        for (const std::string& name : names)
        {
            ++expected;
            // Rows carry the full name, for example "VelkaEngine.Ping::.ctor" for the constructor
            // of Ping.
            EXPECT_EQ(rows.count("VelkaEngine." + klass + "::" + name), 1u) << klass << "::" << name;
        }
    // The loop above finds missing and doubled names, while this finds extra ones: a row that is
    // not listed makes the table one larger than expected.
    EXPECT_EQ(rows.size(), expected);
}
