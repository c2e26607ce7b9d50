// A server manager and a client manager on loopback, driven by the calls the
// player loop makes each frame: the connection events reach the scene's
// objects, and only a quit that is under way disconnects.
#include <gtest/gtest.h>

#include "Runtime/Network/Legacy/Manager/NetworkManager.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/MessageIdentifier.h"
#include "Runtime/Scene/TestSupport/SceneTestSupport.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "TestSupport/WaitUntil.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{
// The manager asks through a plain function, so the answer has to live at file scope. SetUp puts
// it back to false for each test.
bool s_Quitting = false;
bool QuitUnderWay() { return s_Quitting; }

// Both managers live in one process and message the same scene, so the events of the server and of
// the client end up in one journal.
class NetworkManagerLoopbackTest : public SceneTest
{
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        AddObjectModelClasses({&RegisterClass_NetworkManager});
        NetworkManager::SetQuitUnderWaySource(&QuitUnderWay);
        s_Quitting = false;
        server = MakeManager();
        client = MakeManager();
        // The context has one slot for a network manager. The server takes it, and the client is
        // driven through its own pointer.
        SetManagerPtrInContext(ManagerContext::kNetworkManager, server);
        // The MeshFilter is there only as a receiver, since the handlers are registered for that
        // class. Two objects show that a message reaches more than the first one.
        Add(*NewGameObject("A"), CLASS_ID(MeshFilter));
        Add(*NewGameObject("B"), CLASS_ID(MeshFilter));
    }
    void TearDown() override
    {
        DestroySingleObject(client);
        DestroySingleObject(server);
        // Takes the test's function out again, so that no later manager asks it.
        NetworkManager::SetQuitUnderWaySource(nullptr);
        SceneTest::TearDown();
    }
    void RegisterMessageHandlers() override
    {
        for (const MessageIdentifier* message :
             {&kServerInitialized, &kPlayerConnected, &kConnectedToServer, &kPlayerDisconnected, &kDisconnectedFromServer})
            GameObject::RegisterMessageHandler(CLASS_ID(MeshFilter), *message, &Record, 0);
    }
    // Writes one entry as label, message name and number, for example "B OnPlayerConnected 1".
    // FramesUntil and Events depend on this form.
    static void Record(Object* receiver, int messageID, MessageData& data)
    {
        g_Journal.push_back(LabelOf(*static_cast<Component*>(receiver)->GetGameObjectPtr()) + " " +
                            GameObject::GetMessageHandler().MessageIDToName(messageID) + " " + std::to_string(data.m_Data));
    }
    static NetworkManager* MakeManager()
    {
        auto* manager = static_cast<NetworkManager*>(Object::Produce(CLASS_ID(NetworkManager), 0, kMemBaseObject, kObjectCreationLocked));
        manager->Reset();
        manager->AwakeFromLoad(kDefaultAwakeFromLoad);
        manager->GetSession().SetBindAddress("127.0.0.1");
        return manager;
    }
    // Frames of both managers, each through the call the player loop makes
    // (the server's from slot 13), until the journal holds the entry.
    bool FramesUntil(const std::string& entry)
    {
        // Held as GameManager pointers, so that the update goes through the base class's call as
        // it does in the player loop.
        GameManager* managers[] = {static_cast<GameManager*>(GetManagerPtrFromContext(ManagerContext::kNetworkManager)), client};
        return WaitUntil(
            [&] {
                for (GameManager* manager : managers)
                    manager->NetworkUpdate();
                // Adds up over all waits of a test and is printed when one fails, to show whether
                // frames ran at all.
                ++frames;
                // Searches the whole journal, so an entry that came during an earlier wait counts
                // too. That lets the test wait for two events without knowing which comes first,
                // but the journal must be cleared before the same entry is awaited anew.
                return std::find(g_Journal.begin(), g_Journal.end(), entry) != g_Journal.end();
            },
            30);
    }
    // Sorted: the objects hear a message in no fixed order.
    static std::vector<std::string> Events()
    {
        std::vector<std::string> events;
        // Keeps the entries whose message name begins with "On", so other journal entries do not
        // disturb the comparison.
        for (const std::string& entry : g_Journal)
            if (entry.find(" On") != std::string::npos)
                events.push_back(entry);
        std::sort(events.begin(), events.end());
        return events;
    }

    NetworkManager* server = nullptr;
    NetworkManager* client = nullptr;
    int frames = 0;
};
} // namespace

TEST_F(NetworkManagerLoopbackTest, ConnectionEventsReachEveryObjectAndAQuitUnderWayDisconnects)
{
    ASSERT_EQ(server->GetSession().InitializeServer(4, 0), 0);
    // No frame has run yet: the server's message is sent from within InitializeServer.
    EXPECT_EQ(Events(), (std::vector<std::string>{"A OnServerInitialized 0", "B OnServerInitialized 0"}));
    g_Journal.clear();

    ASSERT_EQ(client->GetSession().Connect("127.0.0.1", server->GetSession().GetLocalPort(), 0, ""), 0);
    // Waiting for B is enough to check A as well, because the journal is searched only after a
    // frame has ended and the message has gone to both objects.
    ASSERT_TRUE(FramesUntil("B OnConnectedToServer 0")) << frames << " frames";
    ASSERT_TRUE(FramesUntil("B OnPlayerConnected 1")) << frames << " frames";
    std::vector<std::string> events = Events();
    EXPECT_EQ(events, (std::vector<std::string>{"A OnConnectedToServer 0", "A OnPlayerConnected 1", "B OnConnectedToServer 0",
                                                "B OnPlayerConnected 1"}));
    EXPECT_EQ(server->GetSession().GetPeerType(), kServer);
    EXPECT_EQ(client->GetSession().GetPeerType(), kClient);
    // The same number that the server's OnPlayerConnected carried.
    EXPECT_EQ(client->GetSession().GetPlayerID(), 1);

    // A quit a script cancelled leaves the connection as it is.
    g_Journal.clear();
    // s_Quitting is still false, so the call must neither close the session nor send a message.
    static_cast<GameManager*>(client)->NetworkOnApplicationQuit();
    EXPECT_EQ(client->GetSession().GetPeerType(), kClient);
    EXPECT_TRUE(Events().empty());

    s_Quitting = true;
    static_cast<GameManager*>(client)->NetworkOnApplicationQuit();
    // The client is disconnected as soon as the call returns, while the server learns of it only
    // in the frames that follow.
    EXPECT_EQ(client->GetSession().GetPeerType(), kDisconnected);
    ASSERT_TRUE(FramesUntil("B OnPlayerDisconnected 1")) << frames << " frames";
    events = Events();
    EXPECT_EQ(std::count(events.begin(), events.end(), "A OnPlayerDisconnected 1"), 1);
    // Compared by its beginning, which leaves the number at the end open. The count of 1 rules out
    // a second message from the server, which goes on running.
    EXPECT_EQ(
        std::count_if(events.begin(), events.end(), [](const std::string& e) { return e.rfind("A OnDisconnectedFromServer", 0) == 0; }), 1);
    EXPECT_EQ(server->GetSession().GetPeerType(), kServer);
    EXPECT_TRUE(server->GetSession().GetPlayers().empty());
}
