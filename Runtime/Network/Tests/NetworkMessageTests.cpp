// Networking events reach every object with their integer argument.
#include <gtest/gtest.h>

#include "Runtime/Network/NetworkUtility.h"
#include "Runtime/Scene/MessageIdentifier.h"
#include "Runtime/Scene/TestSupport/SceneTestSupport.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{
// Sends two network messages to a scene of two objects and checks that both objects receive both
// integers. The fixture registers one static handler for the mesh filter class, each delivery adds
// a line to the shared journal, and the test filters and sorts that journal before comparing it.
class NetworkMessageTest : public SceneTest
{
protected:
    void RegisterMessageHandlers() override
    {
        GameObject::RegisterMessageHandler(CLASS_ID(MeshFilter), kPlayerConnected, &Record, 0);
        GameObject::RegisterMessageHandler(CLASS_ID(MeshFilter), kConnectionAttemptFailed, &Record, 0);
    }
    static void Record(Object* receiver, int messageID, MessageData& data)
    {
        g_Journal.push_back(LabelOf(*static_cast<Component*>(receiver)->GetGameObjectPtr()) + " " +
                            GameObject::GetMessageHandler().MessageIDToName(messageID) + " " + std::to_string(data.m_Data) + " " +
                            std::to_string(data.m_Type));
    }
};
} // namespace

TEST_F(NetworkMessageTest, ReachesEveryObjectWithItsInteger)
{
    // Handlers are registered for this component class, so the component is what lets an object
    // record a message.
    Add(*NewGameObject("A"), CLASS_ID(MeshFilter));
    Add(*NewGameObject("B"), CLASS_ID(MeshFilter));
    SendNetworkMessageToAll(kPlayerConnected, 7);
    SendNetworkMessageToAll(kConnectionAttemptFailed, 23);
    std::vector<std::string> journal;
    for (const std::string& entry : g_Journal)
    {
        // Both message names contain "On"; journal entries without it are left out of the
        // comparison.
        if (entry.find("On") != std::string::npos)
            journal.push_back(entry);
    }
    // Sorted because the order of delivery is not under test.
    std::sort(journal.begin(), journal.end());
    EXPECT_EQ(journal, (std::vector<std::string>{"A OnFailedToConnect 23 100000", "A OnPlayerConnected 7 100000",
                                                 "B OnFailedToConnect 23 100000", "B OnPlayerConnected 7 100000"}));
}
