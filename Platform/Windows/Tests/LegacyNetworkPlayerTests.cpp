// Two copies of the real player on loopback, running the "legacy-network"
// game in batch mode: a server on a port the test picked and a client that
// joins it. They call RPCs of several argument types both ways, the
// server's moving cube reaches the client through its network view, and
// both log 19 as they part; a client whose server is killed logs 20 once
// the kit gives the connection up. The same game reaches its peer through
// the outside services that the test runs on loopback: the relay proxy, a
// GUID introduced by the NAT facilitator, and the master server's list.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "Platform/Windows/Tests/PlayerLogTestSupport.h"
#include "TestSupport/LegacyNetworkPeers/LegacyNetworkPeers.h"
#include "TestSupport/LegacyNetworkPeers/TestMasterServer.h"
#include "TestSupport/LegacyNetworkPeers/TestRelayProxy.h"
#include "TestSupport/ProgramRun.h"
#include "TestSupport/TemporaryFolder.h"
#include "TestSupport/WaitUntil.h"

namespace legacynetworkplayer
{
// A UDP port nobody holds right now.
int FreeUdpPort()
{
    const int handle = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    bind(handle, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    getsockname(handle, reinterpret_cast<sockaddr*>(&address), &length);
    close(handle);
    return ntohs(address.sin_port);
}

// One running copy of the game.
struct Peer
{
    playertest::PlayerCopy copy;
    std::string console;
    pid_t pid = -1;
    std::string Output() const { return ReadFileOrMissing(copy.data + "/output_log.txt") + ReadFileOrMissing(console); }
};

using Settings = std::vector<std::pair<std::string, std::string>>;

// Starts one copy; settings are the script's VELKA_LEGACY_NET_* beyond the
// role and port, without the prefix.
Peer Start(const TemporaryFolder& folder, const std::string& role, int port, bool stay, const Settings& settings = {},
           const std::string& name = {})
{
    Peer peer;
    const std::string where = folder.PathOf(name.empty() ? role : name);
    peer.copy = playertest::CopyBuiltGame(where, "VelkaLegacyNetwork", VELKA_LEGACYNETWORK_DATA_FOLDER);
    peer.console = where + "-console.txt";
    Settings environment = {{"VELKA_LEGACY_NET_ROLE", role},
                            {"VELKA_LEGACY_NET_PORT", std::to_string(port)},
                            {"VELKA_LEGACY_NET_STAY", stay ? "1" : "0"},
                            {"XDG_CONFIG_HOME", where + "-config"}};
    for (const auto& [key, value] : settings)
        environment.emplace_back("VELKA_LEGACY_NET_" + key, value);
    peer.pid = StartProgram({peer.copy.executable, {"-batchmode", "-nographics"}, where, peer.console, environment, {"VELKA_LOG_FILE"}});
    return peer;
}

// Serves the test's peers from a thread of its own while the players run;
// the test reads them through With, under the same lock.
class ServicePump
{
public:
    explicit ServicePump(std::vector<LegacyTestService*> services) : m_Services(std::move(services)), m_Thread([this] { Run(); }) {}
    ~ServicePump()
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Stop = true;
        }
        m_Thread.join();
    }
    template<class Read>
    auto With(Read read)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return read();
    }

private:
    void Run()
    {
        for (;;)
        {
            {
                std::lock_guard<std::mutex> lock(m_Mutex);
                if (m_Stop)
                    return;
                for (LegacyTestService* service : m_Services)
                    service->Update();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    std::vector<LegacyTestService*> m_Services;
    std::mutex m_Mutex;
    bool m_Stop = false;
    std::thread m_Thread;
};

std::string PortOf(const RakNet::SystemAddress& address) { return std::to_string(address.port); }

// The "LegacyNet: " lines of a log, without the prefix.
std::vector<std::string> GameLines(const std::string& log)
{
    std::vector<std::string> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("LegacyNet: ", 0) == 0)
            lines.push_back(line.substr(11));
    return lines;
}

bool HasLine(const std::vector<std::string>& lines, const std::string& line)
{
    for (const std::string& each : lines)
        if (each == line)
            return true;
    return false;
}

struct Position
{
    float x = 0, y = 0, z = 0;
};
// The positions of the lines that start with prefix, in order.
std::vector<Position> Positions(const std::vector<std::string>& lines, const std::string& prefix)
{
    std::vector<Position> positions;
    for (const std::string& line : lines)
    {
        Position p;
        if (line.rfind(prefix, 0) == 0 && std::sscanf(line.c_str() + prefix.size(), "%f %f %f", &p.x, &p.y, &p.z) == 3)
            positions.push_back(p);
    }
    return positions;
}

// The client's player index, from its "client connected" line; -1 without one.
int ClientIndex(const std::vector<std::string>& lines)
{
    int index = -1;
    for (const std::string& line : lines)
        if (std::sscanf(line.c_str(), "client connected %d", &index) == 1)
            return index;
    return -1;
}
// A server, then a client once the server is ready for it, both waited for to the end.
struct Game
{
    bool ready = false;
    Peer server, client;
    ProgramExit serverExit, clientExit;
    std::string serverLog, clientLog;
};

template<class Ready, class ClientSettings>
Game Play(const TemporaryFolder& folder, int port, const Settings& serverSettings, Ready ready, ClientSettings clientSettings)
{
    Game game;
    game.server = Start(folder, "server", port, false, serverSettings);
    if (game.server.pid <= 0)
        return game;
    game.ready = WaitUntil([&] { return ready(game.server.Output()); }, 60);
    if (game.ready)
        game.client = Start(folder, "client", port, false, clientSettings(game.server.Output()));
    game.clientExit = game.client.pid > 0 ? WaitForProgram(game.client.pid, 120) : ProgramExit{};
    game.serverExit = WaitForProgram(game.server.pid, game.ready ? 60 : 1);
    game.serverLog = game.server.Output();
    game.clientLog = game.client.Output();
    return game;
}

bool ServerInitialized(const std::string& log) { return playertest::Has(log, "LegacyNet: server initialized"); }

// The RPCs of several types went both ways, the cube's path reached the
// client in order, and both parted with 19. serverConnected is the rest of
// the server's "player connected" line after the client's index.
void ExpectTheGamePlayed(const Game& game, const std::string& serverStart, const std::string& serverInitialized,
                         const std::string& serverConnected)
{
    ASSERT_TRUE(game.ready) << game.serverLog;
    EXPECT_TRUE(game.serverExit.Exited(0)) << game.serverLog;
    EXPECT_TRUE(game.clientExit.Exited(0)) << game.clientLog;

    const std::vector<std::string> s = GameLines(game.serverLog), c = GameLines(game.clientLog);
    const int index = ClientIndex(c);
    ASSERT_GT(index, 0) << game.clientLog;
    const std::string player = std::to_string(index);
    const std::string expectedServer[] = {
        "server start " + serverStart,
        "server initialized " + serverInitialized,
        "server player connected " + player + " " + serverConnected,
        "server hello from client 42 0.600 0.800 sender " + player + " client " + player,
        "server seen 5.000 1.000 -2.000 sender " + player,
        "server player disconnected " + player,
        "server disconnected 19",
    };
    for (const std::string& line : expectedServer)
        EXPECT_TRUE(HasLine(s, line)) << line << "\n" << game.serverLog;
    const std::string expectedClient[] = {
        "client connect 0",
        "client welcome 7 2.500 hi 1.000 2.000 3.000 True you " + player + " me " + player + " sender 0",
        "client bye sender 0",
        "client disconnected 19",
    };
    for (const std::string& line : expectedClient)
        EXPECT_TRUE(HasLine(c, line)) << line << "\n" << game.clientLog;

    // Every position the client saw (its own start among them) lies on the
    // server's path, in its order, and the last is where the server stopped.
    const std::vector<Position> sent = Positions(s, "server cube final ");
    const std::vector<Position> seen = Positions(c, "client cube ");
    ASSERT_EQ(sent.size(), 1u) << game.serverLog;
    ASSERT_FALSE(seen.empty()) << game.clientLog;
    float lastX = -1;
    for (const Position& p : seen)
    {
        EXPECT_NEAR(p.y, 1.0f, 0.001f);
        EXPECT_NEAR(p.z, -2.0f, 0.001f);
        EXPECT_GE(p.x, lastX);
        EXPECT_LE(p.x, 5.0f + 0.001f);
        lastX = p.x;
    }
    EXPECT_NEAR(seen.back().x, sent[0].x, 0.01f);
    EXPECT_NEAR(seen.back().y, sent[0].y, 0.01f);
    EXPECT_NEAR(seen.back().z, sent[0].z, 0.01f);
}
} // namespace legacynetworkplayer

TEST(LegacyNetworkPlayer, TwoPlayersCallRPCsSynchroniseACubeAndPartWithNineteen)
{
    using namespace legacynetworkplayer;
    TemporaryFolder folder{"velka-legacy-network"};
    ASSERT_TRUE(folder.IsValid());
    const Game game = Play(folder, FreeUdpPort(), {}, ServerInitialized, [](const std::string&) { return Settings{}; });
    ExpectTheGamePlayed(game, "0 True Server", "0", "127.0.0.1 1");
}

TEST(LegacyNetworkPlayer, TwoPlayersThroughTheRelayProxyPlayTheSameGame)
{
    using namespace legacynetworkplayer;
    TemporaryFolder folder{"velka-legacy-network-proxy"};
    ASSERT_TRUE(folder.IsValid());
    TestRelayProxy proxy;
    ASSERT_NE(proxy.Address().port, 0) << "the relay proxy did not start";
    const Settings throughProxy = {{"PROXY_IP", "127.0.0.1"}, {"PROXY_PORT", PortOf(proxy.Address())}};
    ServicePump pump({&proxy});
    // The server is ready once the proxy's answer made it player -2.
    const Game game = Play(folder, FreeUdpPort(), throughProxy, ServerInitialized, [&](const std::string&) { return throughProxy; });
    ExpectTheGamePlayed(game, "0 True Server", "-2", "127.0.0.1 1");
    // Both ways went through it; both have left it by now.
    pump.With([&] {
        EXPECT_FALSE(proxy.Server().IsAssigned());
        EXPECT_TRUE(proxy.Clients().empty());
        EXPECT_GT(proxy.RelayedToServer(), 0);
        EXPECT_GT(proxy.RelayedToClients(), 0);
    });
}

TEST(LegacyNetworkPlayer, AClientWhoseServerIsKilledLogsTheConnectionLost)
{
    using namespace legacynetworkplayer;
    TemporaryFolder folder{"velka-legacy-network-kill"};
    ASSERT_TRUE(folder.IsValid());
    const int port = FreeUdpPort();
    Peer server = Start(folder, "server", port, false);
    ASSERT_GT(server.pid, 0);
    const bool listening = WaitUntil([&] { return playertest::Has(server.Output(), "LegacyNet: server initialized"); }, 60);
    Peer client;
    if (listening)
        client = Start(folder, "client", port, true);
    // Killed mid-game: once the client has its welcome, while the cube moves.
    const bool welcomed = client.pid > 0 && WaitUntil([&] { return playertest::Has(client.Output(), "LegacyNet: client welcome"); }, 60);
    kill(server.pid, SIGKILL);
    const ProgramExit serverExit = WaitForProgram(server.pid, 30);
    const ProgramExit clientExit = client.pid > 0 ? WaitForProgram(client.pid, 120) : ProgramExit{};
    const std::string clientLog = client.Output();
    ASSERT_TRUE(listening) << server.Output();
    ASSERT_TRUE(welcomed) << clientLog;
    EXPECT_EQ(serverExit.signal, SIGKILL);
    EXPECT_TRUE(clientExit.Exited(0)) << clientLog;
    const std::vector<std::string> c = GameLines(clientLog);
    EXPECT_TRUE(HasLine(c, "client disconnected 20")) << clientLog;
    EXPECT_FALSE(HasLine(c, "client disconnected 19")) << clientLog;
}

namespace legacynetworkplayer
{
// The GUID the NAT server logged; empty before it has.
std::string GuidOf(const std::string& log)
{
    for (const std::string& line : GameLines(log))
        if (line.rfind("server guid ", 0) == 0)
            return line.substr(12);
    return {};
}

Settings Facilitator(const TestFacilitator& facilitator)
{
    return {{"FACILITATOR_IP", "127.0.0.1"}, {"FACILITATOR_PORT", PortOf(facilitator.Address())}};
}
} // namespace legacynetworkplayer

TEST(LegacyNetworkPlayer, AClientConnectsByTheServersGuidThroughTheFacilitator)
{
    using namespace legacynetworkplayer;
    TemporaryFolder folder{"velka-legacy-network-guid"};
    ASSERT_TRUE(folder.IsValid());
    TestFacilitator facilitator;
    ASSERT_NE(facilitator.Address().port, 0) << "the facilitator did not start";
    ServicePump pump({&facilitator});
    Settings withNat = Facilitator(facilitator);
    withNat.emplace_back("NAT", "1");
    // Ready once the facilitator holds the server's connection, so it can
    // introduce the client to it.
    const auto ready = [&](const std::string& log) {
        return ServerInitialized(log) && !GuidOf(log).empty() && pump.With([&] { return facilitator.Peer().NumberOfConnections() > 0; });
    };
    const auto byGuid = [&](const std::string& log) {
        Settings settings = Facilitator(facilitator);
        settings.emplace_back("GUID", GuidOf(log));
        // Nothing but the GUID leads it to the server.
        settings.emplace_back("PORT", "0");
        return settings;
    };
    const Game game = Play(folder, FreeUdpPort(), withNat, ready, byGuid);
    ExpectTheGamePlayed(game, "0 True Server", "0", "127.0.0.1 1");
}

TEST(LegacyNetworkPlayer, AClientGivenAnUnknownGuidFailsWithTargetNotConnected)
{
    using namespace legacynetworkplayer;
    TemporaryFolder folder{"velka-legacy-network-noguid"};
    ASSERT_TRUE(folder.IsValid());
    TestFacilitator facilitator;
    ASSERT_NE(facilitator.Address().port, 0) << "the facilitator did not start";
    ServicePump pump({&facilitator});
    Settings settings = Facilitator(facilitator);
    settings.emplace_back("GUID", "123456789");
    settings.emplace_back("TRIES", "1");
    Peer client = Start(folder, "client", 0, false, settings);
    ASSERT_GT(client.pid, 0);
    const ProgramExit exit = WaitForProgram(client.pid, 120);
    const std::string log = client.Output();
    EXPECT_TRUE(exit.Exited(0)) << log;
    const std::vector<std::string> c = GameLines(log);
    EXPECT_TRUE(HasLine(c, "client connect 0")) << log;
    EXPECT_TRUE(HasLine(c, "client failed 69")) << log;
    EXPECT_TRUE(playertest::Has(log, "NAT target 123456789 not connected to NAT facilitator 127.0.0.1")) << log;
}

TEST(LegacyNetworkPlayer, AClientFindsTheServersGameOnTheMasterServerAndJoinsIt)
{
    using namespace legacynetworkplayer;
    TemporaryFolder folder{"velka-legacy-network-master"};
    ASSERT_TRUE(folder.IsValid());
    TestMasterServer master;
    ASSERT_NE(master.Address().port, 0) << "the master server did not start";
    ServicePump pump({&master});
    const Settings listed = {{"MASTER_IP", "127.0.0.1"}, {"MASTER_PORT", PortOf(master.Address())}};
    const int port = FreeUdpPort();
    const auto registered = [](const std::string& log) { return playertest::Has(log, "LegacyNet: server master event 3"); };
    // The client learns the port from the list only.
    const auto lister = [&](const std::string&) {
        Settings settings = listed;
        settings.emplace_back("PORT", "0");
        return settings;
    };
    const Game game = Play(folder, port, listed, registered, lister);
    ExpectTheGamePlayed(game, "0 True Server", "0", "127.0.0.1 1");
    const std::vector<std::string> c = GameLines(game.clientLog);
    EXPECT_TRUE(HasLine(c, "client master event 4")) << game.clientLog;
    // Name, connected players and player limit (each with the host itself), port, comment.
    EXPECT_TRUE(HasLine(c, "client host Velka arena 1 5 " + std::to_string(port) + " two players")) << game.clientLog;
    EXPECT_EQ(pump.With([&] { return master.Requests(75); }), 1);
}
