// Two copies of the real player on loopback, running the "legacy-network"
// game in batch mode: a server on a port the test picked and a client that
// joins it. They call RPCs of several argument types both ways, the
// server's moving cube reaches the client through its network view, and
// both log 19 as they part; a client whose server is killed logs 20 once
// the kit gives the connection up.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "Platform/Windows/Tests/PlayerLogTestSupport.h"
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

Peer Start(const TemporaryFolder& folder, const std::string& role, int port, bool stay)
{
    Peer peer;
    const std::string where = folder.PathOf(role);
    peer.copy = playertest::CopyBuiltGame(where, "VelkaLegacyNetwork", VELKA_LEGACYNETWORK_DATA_FOLDER);
    peer.console = folder.PathOf(role + "-console.txt");
    peer.pid = StartProgram({peer.copy.executable,
                             {"-batchmode", "-nographics"},
                             where,
                             peer.console,
                             {{"VELKA_LEGACY_NET_ROLE", role},
                              {"VELKA_LEGACY_NET_PORT", std::to_string(port)},
                              {"VELKA_LEGACY_NET_STAY", stay ? "1" : "0"},
                              {"XDG_CONFIG_HOME", folder.PathOf(role + "-config")}},
                             {"VELKA_LOG_FILE"}});
    return peer;
}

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
} // namespace legacynetworkplayer

TEST(LegacyNetworkPlayer, TwoPlayersCallRPCsSynchroniseACubeAndPartWithNineteen)
{
    using namespace legacynetworkplayer;
    TemporaryFolder folder{"velka-legacy-network"};
    ASSERT_TRUE(folder.IsValid());
    const int port = FreeUdpPort();
    Peer server = Start(folder, "server", port, false);
    ASSERT_GT(server.pid, 0);
    // The client starts once the server listens.
    const bool listening = WaitUntil([&] { return playertest::Has(server.Output(), "LegacyNet: server initialized"); }, 60);
    Peer client;
    if (listening)
        client = Start(folder, "client", port, false);
    const ProgramExit clientExit = client.pid > 0 ? WaitForProgram(client.pid, 120) : ProgramExit{};
    const ProgramExit serverExit = WaitForProgram(server.pid, listening ? 60 : 1);
    const std::string serverLog = server.Output(), clientLog = client.Output();
    ASSERT_TRUE(listening) << serverLog;
    EXPECT_TRUE(serverExit.Exited(0)) << serverLog;
    EXPECT_TRUE(clientExit.Exited(0)) << clientLog;

    const std::vector<std::string> s = GameLines(serverLog), c = GameLines(clientLog);
    const int index = ClientIndex(c);
    ASSERT_GT(index, 0) << clientLog;
    const std::string player = std::to_string(index);
    const std::string expectedServer[] = {
        "server start 0 True Server",
        "server initialized 0",
        "server player connected " + player + " 127.0.0.1 1",
        "server hello from client 42 0.600 0.800 sender " + player + " client " + player,
        "server seen 5.000 1.000 -2.000 sender " + player,
        "server player disconnected " + player,
        "server disconnected 19",
    };
    for (const std::string& line : expectedServer)
        EXPECT_TRUE(HasLine(s, line)) << line << "\n" << serverLog;
    const std::string expectedClient[] = {
        "client connect 0",
        "client welcome 7 2.500 hi 1.000 2.000 3.000 True you " + player + " me " + player + " sender 0",
        "client bye sender 0",
        "client disconnected 19",
    };
    for (const std::string& line : expectedClient)
        EXPECT_TRUE(HasLine(c, line)) << line << "\n" << clientLog;

    // Every position the client saw (its own start among them) lies on the
    // server's path, in its order, and the last is where the server stopped.
    const std::vector<Position> sent = Positions(s, "server cube final ");
    const std::vector<Position> seen = Positions(c, "client cube ");
    ASSERT_EQ(sent.size(), 1u) << serverLog;
    ASSERT_FALSE(seen.empty()) << clientLog;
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
