// The network manager in the player: the player registers the real class,
// so "mainData"'s class 149 fills slot 13 with its defaults, and the loop's
// network step serves a client that joins its server, until a quit goes
// ahead. The engine starts in a
// fresh run of the test executable (its start-up is once per process).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Windows/Fixtures/DataFolderWriter.h"
#include "Platform/Windows/PlayerShell/PlayerLoop/PauseFocusQuit.h"
#include "Platform/Windows/PlayerShell/PlayerLoop/PlayerLoop.h"
#include "Platform/Windows/PlayerShell/PlayerMain.h"
#include "Platform/Windows/Tests/PlayerLogTestSupport.h"
#include "Platform/Windows/Tests/PlayerStartTestSupport.h"
#include "Runtime/Network/Legacy/Manager/NetworkManager.h"
#include "Runtime/Scene/Managers/GlobalManagerLoading.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "TestSupport/LegacyNetworkPeers/LegacyNetworkPeers.h"
#include "TestSupport/WaitUntil.h"

namespace
{
std::string NetworkInThePlayer(const std::string& parent)
{
    const std::string failed = playertest::StartPlayerOnNullDevice(parent);
    if (!failed.empty())
        return failed;
    const VelkaStr managers = PlayerLoadGlobalManagers((parent + "/Game_Data/mainData").c_str(), kAllManagerSlots);
    if (!managers.empty())
        return std::string(managers.c_str());
    LoadFirstScene(false);
    NetworkManager* network = dynamic_cast<NetworkManager*>(GetManagerPtrFromContext(ManagerContext::kNetworkManager));
    if (network == nullptr)
    {
        ShutdownPlayer();
        return "slot 13 other\n";
    }
    std::string report = "slot 13 NetworkManager, debug level " + std::to_string(network->GetDebugLevel()) + ", send rate " +
                         std::to_string(int(network->GetSendRate())) + "\n";
    network->GetSession().SetBindAddress("127.0.0.1");
    report += "server " + std::to_string(network->GetSession().InitializeServer(4, 0)) + "\n";

    // A client joins; only the loop's frames serve the server's packets.
    TestLegacyGamePeer client;
    TestLegacyGamePeer::Received accepted, init;
    int frames = 0;
    const auto frame = [&] {
        PlayerLoop(true, false, nullptr);
        ++frames;
        client.Update();
    };
    const bool connected = client.ConnectTo(static_cast<uint16_t>(network->GetSession().GetLocalPort())) &&
                           WaitUntil([&] { return frame(), client.Take(RakNet::kMsgConnectionRequestAccepted, accepted); }, 30);
    report += std::string("connected ") + (connected ? "yes" : "no") + "\n";
    if (connected && client.Send({131, 0, 0, 0, 1}, accepted.sender))
    {
        const bool initialised = WaitUntil([&] { return frame(), client.Take(129, init); }, 30);
        report += std::string("initialised ") + (initialised ? "yes" : "no") + ", players " +
                  std::to_string(network->GetSession().GetPlayers().size()) + "\n";
    }
    // The quit no script cancels goes ahead: the server shuts down.
    const bool quit = BroadcastApplicationQuit(false);
    report += std::string("quit ") + (quit ? "goes ahead" : "cancelled") + ", peer type " +
              std::to_string(network->GetSession().GetPeerType()) + ", players " +
              std::to_string(network->GetSession().GetPlayers().size()) + "\n";
    ShutdownPlayer();
    return report;
}
} // namespace

TEST(PlayerNetwork, SlotThirteenHoldsTheNetworkManagerAndTheLoopServesItsServerUntilTheQuit)
{
    if (playertest::WriteReportIfChild("VELKA_NETWORK_PLAYER", &NetworkInThePlayer))
        return;
    const playertest::ChildReport child = playertest::ReportFromChild(
        "VELKA_NETWORK_PLAYER", "PlayerNetwork.SlotThirteenHoldsTheNetworkManagerAndTheLoopServesItsServerUntilTheQuit",
        "velka-network-player");
    ASSERT_EQ(child.error, "");
    EXPECT_TRUE(child.exited) << child.console;
    EXPECT_EQ(
        child.report,
        "slot 13 NetworkManager, debug level 0, send rate 15\nserver 0\nconnected yes\ninitialised yes, players 1\nquit goes ahead, peer type 0, players 0\n")
        << child.console;
}
