// Two hosts served by the network thread "Qorn" while the test thread sends
// and receives: both reactor models, latest-state channels, the buses
// recycling under load and Shutdown while traffic flows. A ring of hosts
// with random traffic, some of them quiet for a while, in every model.
#include <gtest/gtest.h>

#include "Runtime/Network/Qorn/QornManager.h"
#include "Runtime/Serialize/Interfaces/ModuleInterfaces.h"
#include "TestSupport/WaitUntil.h"

#include <algorithm>
#include <array>
#include <dirent.h>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace qorn
{
namespace
{
// Linux lists one directory per thread under /proc/self/task, and its comm file holds that
// thread's name. The kernel keeps at most 15 characters of a name, so a longer argument could not
// match. When the directory cannot be opened the answer is false, the same as for a thread that is
// not there.
bool ProcessHasThreadNamed(const std::string& name)
{
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr)
        return false;
    bool found = false;
    while (dirent* entry = readdir(tasks))
    {
        // An entry whose comm cannot be read, such as "." or a thread that ended after the
        // listing, makes getline fail and is passed over. getline also drops the newline that ends
        // comm, without which the comparison would not match.
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string text;
        if (std::getline(comm, text) && text == name)
            found = true;
    }
    closedir(tasks);
    return found;
}

// One tally serves both hosts: Poll adds to it whichever host an event came from. The zeros
// matter, as Poll compares the first values against them.
struct Received
{
    uint32_t reliable = 0;
    uint32_t reliableInOrder = 0;
    uint32_t latest = 0;
    uint32_t lastLatest = 0;
    uint32_t combined = 0;
    uint64_t combinedSum = 0;
    // Sticky: Poll combines into it with &=, so a single step backwards or repeat leaves it false
    // for good.
    bool latestForward = true;
    // Zero stands for "not connected yet"; the test waits until both are set.
    uint16_t connectA = 0, connectB = 0;
};

// The parameter is the reactor model. Each test gets a newly initialised transport, and manager
// must not be used after Shutdown.
class QornThreadsTransport : public ::testing::TestWithParam<uint8_t>
{
protected:
    void SetUp() override
    {
        GlobalConfig global;
        global.ReactorModel = GetParam();
        global.ThreadAwakeTimeout = 2;
        TransportManager::Init(global);
        manager = TransportManager::Get();
    }
    void TearDown() override { TransportManager::Shutdown(); }

    // Polls once; counts what arrives.
    void Poll(Received& received)
    {
        uint8_t buffer[2048];
        int host = -1;
        uint16_t connection = 0;
        uint8_t channel = 0;
        uint32_t size = 0;
        uint8_t error = 0;
        const TransportEventType type = manager->Receive(host, connection, channel, buffer, sizeof(buffer), size, error);
        // Only two hosts exist here, so a connect that is not from a is counted for b.
        if (type == EventConnect)
            (host == a ? received.connectA : received.connectB) = connection;
        // Connects end here too, and a payload under 4 bytes holds no complete number to decode.
        if (type != EventData || size < 4)
            return;
        // Low byte first, matching how the tests write it: 0xB8, 0x0B, 0, 0 gives 184 + 11 * 256 =
        // 3000. The top byte is widened before the shift because 0x80 or more, shifted by 24, does
        // not fit a signed int.
        const uint32_t value = buffer[0] | (buffer[1] << 8) | (buffer[2] << 16) | (uint32_t(buffer[3]) << 24);
        if (channel == 0)
        {
            // The sender counts from 0, so the number received so far is also the next value
            // expected. If 0, 2, 1 arrived, only the 0 would count as in order.
            if (value == received.reliable)
                ++received.reliableInOrder;
            ++received.reliable;
        }
        else if (channel == 2)
        {
            // Order is not checked on this channel; count and sum together tell whether the set of
            // values is right.
            ++received.combined;
            received.combinedSum += value;
        }
        else
        {
            // Strictly greater, so a repeated state fails as well. States are numbered from 1,
            // which lets the first one pass against the initial 0.
            received.latestForward &= value > received.lastLatest;
            received.lastLatest = value;
            ++received.latest;
        }
    }

    TransportManager* manager = nullptr;
    int a = -1, b = -1;
};

TEST_P(QornThreadsTransport, MainThreadSendsAndReceivesAgainstTheNetworkThread)
{
    ASSERT_EQ(GetINetwork(), manager);
    ConnectionConfig config;
    // The order of the AddChannel calls sets the numbers that Send and Poll use: 0 is sequenced, 1
    // latest state, 2 the combined one.
    config.AddChannel(QosReliableSequenced);
    config.AddChannel(QosLatestState);
    // Small reliable messages are combined: the main thread splits the ones
    // it reads while the network thread checks the ones arriving.
    config.AddChannel(QosReliable);
    config.MinUpdateTimeout = 1;
    HostTopology topology(config, 2);
    a = manager->AddHost(&topology, 0, "127.0.0.1");
    b = manager->AddHost(&topology, 0, "127.0.0.1");
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    EXPECT_TRUE(ProcessHasThreadNamed("Qorn"));
    // Both hosts were added with port 0, so the port b really got has to be read back before a can
    // connect to it.
    const uint16_t port = static_cast<uint16_t>(manager->HostForTesting(b)->LocalPort());
    Received received;
    uint8_t error = 0;
    // The host is active once the thread acknowledged it.
    ASSERT_TRUE(WaitUntil([&] {
        Poll(received);
        return manager->HostForTesting(a)->hostState.load() == HostActive && manager->HostForTesting(b)->hostState.load() == HostActive;
    }));
    const uint16_t id = manager->Connect(a, "127.0.0.1", port, 0, error);
    ASSERT_NE(id, 0);
    ASSERT_TRUE(WaitUntil(
        [&] {
            Poll(received);
            return received.connectA != 0 && received.connectB != 0;
        },
        30));

    constexpr uint32_t kMessages = 3000;
    constexpr uint32_t kCombined = 500;
    uint32_t sent = 0, states = 0, combinedSent = 0;
    // The predicate does the work: each call sends what it can and then polls, until everything
    // has arrived or the time is up.
    const bool delivered = WaitUntil(
        [&] {
            for (int burst = 0; burst < 16 && sent < kMessages; ++burst)
            {
                const uint8_t bytes[4] = {uint8_t(sent), uint8_t(sent >> 8), uint8_t(sent >> 16), uint8_t(sent >> 24)};
                error = 0;
                // A refused send leaves sent as it was, so the same number is offered again on the
                // next pass. Skipping it would leave a gap and break the in-order count.
                if (!manager->Send(a, id, 0, bytes, 4, error))
                    break; // out of buffers for now
                ++sent;
                // The result of the state send is ignored: states may be replaced by newer ones,
                // so the test asks only that some arrive and that they move forward.
                ++states;
                const uint8_t state[4] = {uint8_t(states), uint8_t(states >> 8), uint8_t(states >> 16), uint8_t(states >> 24)};
                manager->Send(a, id, 1, state, 4, error);
            }
            // In a row, so that they are combined.
            for (int burst = 0; burst < 8 && combinedSent < kCombined; ++burst)
            {
                const uint32_t value = combinedSent;
                const uint8_t small[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
                error = 0;
                if (!manager->Send(a, id, 2, small, 4, error))
                    break;
                ++combinedSent;
            }
            // One pass sends at most 16 + 16 + 8 = 40 messages, so 64 polls let reading keep up
            // with sending.
            for (int i = 0; i < 64; ++i)
                Poll(received);
            return received.reliable == kMessages && received.combined == kCombined;
        },
        60);
    ASSERT_TRUE(delivered) << received.reliable << " " << received.combined;
    EXPECT_EQ(received.reliableInOrder, kMessages);
    // The values run from 0 to 499, so the sum is 500 * 499 / 2 = 124750.
    EXPECT_EQ(received.combinedSum, uint64_t(kCombined) * (kCombined - 1) / 2);
    EXPECT_GT(received.latest, 0u);
    EXPECT_TRUE(received.latestForward);
    EXPECT_GE(manager->GetCurrentOutgoingMessageAmount(), kMessages);
    EXPECT_GE(manager->GetCurrentIncomingMessageAmount(), kMessages);

    // Traffic still flowing when the transport shuts down.
    for (uint32_t i = 0; i < 200; ++i)
    {
        const uint8_t bytes[4] = {1, 2, 3, 4};
        manager->Send(a, id, 0, bytes, 4, error);
    }
    // TearDown calls Shutdown once more after this, so a second call with no transport left has to
    // be harmless.
    TransportManager::Shutdown();
    EXPECT_EQ(GetINetwork(), nullptr);
    EXPECT_FALSE(ProcessHasThreadNamed("Qorn"));
}

// Model 2 is left out because this test expects the network thread to exist.
INSTANTIATE_TEST_SUITE_P(QornThreads, QornThreadsTransport, ::testing::Values(uint8_t{0}, uint8_t{1}),
                         [](const ::testing::TestParamInfo<uint8_t>& reactor) { return reactor.param == 0 ? "Select" : "FixedRate"; });

// Model 2 has no thread: the test runs its iterations.
class QornRing : public QornThreadsTransport
{
protected:
    static constexpr int kHosts = 6;

    // Steps the transport if no thread does, then reads until nothing is left. A failing ASSERT
    // returns from Pump only, not from the test that called it.
    void Pump()
    {
        if (GetParam() == 2)
            manager->RunIteration();
        uint8_t buffer[256];
        int host = -1;
        uint16_t connection = 0;
        uint8_t channel = 0;
        uint32_t size = 0;
        for (;;)
        {
            uint8_t error = 0;
            const TransportEventType type = manager->Receive(host, connection, channel, buffer, sizeof(buffer), size, error);
            if (type == EventNothing)
                return;
            // A host that is not in the ring gives end(), hence index kHosts, which the next check
            // catches before the arrays are indexed.
            const int index = static_cast<int>(std::find(hosts.begin(), hosts.end(), host) - hosts.begin());
            ASSERT_LT(index, kHosts);
            // Each host sees two connects: its own, whose id Connect already stored in toNext, and
            // the one its predecessor opened. Whatever is not the first must be the second.
            if (type == EventConnect && connection != toNext[index])
                fromPrevious[index] = connection;
            if (type != EventData)
                continue;
            ASSERT_EQ(size, 4u);
            ++count[index];
            sum[index] += buffer[0] | (buffer[1] << 8) | (buffer[2] << 16) | (uint32_t(buffer[3]) << 24);
        }
    }
    // The expected totals are kept under the receiver's index, and only after the send was
    // accepted.
    void Send(int from, uint16_t connection, int to, uint32_t value)
    {
        const uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
        uint8_t error = 0;
        ASSERT_TRUE(manager->Send(hosts[from], connection, 0, bytes, 4, error)) << int(error);
        ++expectedCount[to];
        expectedSum[to] += value;
    }
    bool Delivered() const { return count == expectedCount && sum == expectedSum; }

    std::array<int, kHosts> hosts{};
    // Both hold ids as host i knows them: toNext[i] leads to its successor, fromPrevious[i] back
    // to its predecessor.
    std::array<uint16_t, kHosts> toNext{}, fromPrevious{};
    std::array<uint32_t, kHosts> count{}, expectedCount{};
    std::array<uint64_t, kHosts> sum{}, expectedSum{};
};

// A socket read only when it reports readable must still give up every
// datagram: several hosts at once, and hosts that were idle for many
// iterations before their next datagram.
TEST_P(QornRing, EveryDatagramArrivesWhateverHostsAreQuiet)
{
    ConnectionConfig config;
    // Unreliable on purpose: nothing is sent again, so a datagram left in a socket shows up as a
    // missing count.
    config.AddChannel(QosUnreliable);
    config.MinUpdateTimeout = 1;
    HostTopology topology(config, 2);
    for (int& host : hosts)
    {
        host = manager->AddHost(&topology, 0, "127.0.0.1");
        ASSERT_GE(host, 0);
    }
    ASSERT_TRUE(WaitUntil([&] {
        Pump();
        return std::all_of(hosts.begin(), hosts.end(),
                           [&](int host) { return manager->HostForTesting(host)->hostState.load() == HostActive; });
    }));
    for (int i = 0; i < kHosts; ++i)
    {
        uint8_t error = 0;
        toNext[i] = manager->Connect(hosts[i], "127.0.0.1",
                                     static_cast<uint16_t>(manager->HostForTesting(hosts[(i + 1) % kHosts])->LocalPort()), 0, error);
        ASSERT_NE(toNext[i], 0);
    }
    // The rounds also send backwards through fromPrevious, so every entry must be set first.
    ASSERT_TRUE(WaitUntil(
        [&] {
            Pump();
            return std::all_of(fromPrevious.begin(), fromPrevious.end(), [](uint16_t id) { return id != 0; });
        },
        30));

    std::mt19937 random(212);
    uint32_t value = 1;
    for (int round = 0; round < 40; ++round)
    {
        // Rounds 10 to 24 keep all but the first pair of hosts quiet.
        const bool quietPhase = round >= 10 && round < 25;
        for (int i = 0; i < kHosts; ++i)
        {
            if (quietPhase && i != 0)
                continue;
            // Adding kHosts before the subtraction keeps the operand from going negative: for host
            // 0, (0 + 6 - 1) % 6 is 5.
            const int next = (i + 1) % kHosts, previous = (i + kHosts - 1) % kHosts;
            for (uint32_t n = random() % 7; n > 0; --n)
                Send(i, toNext[i], next, value++);
            if (!quietPhase)
                for (uint32_t n = random() % 4; n > 0; --n)
                    Send(i, fromPrevious[i], previous, value++);
        }
        // Quiet rounds last at least a number of iterations each.
        int pumps = 0;
        // The && counts a pump only once all is delivered. In model 2 a pump is one iteration, so
        // the 15 quiet rounds leave hosts 2 to 5 without test traffic for at least 15 * 20 = 300
        // iterations.
        ASSERT_TRUE(WaitUntil(
            [&] {
                Pump();
                return Delivered() && (!quietPhase || ++pumps >= 20);
            },
            30))
            << "round " << round;
    }
    // Nothing arrives twice.
    for (int i = 0; i < 20; ++i)
        Pump();
    // The totals already matched when the last round ended, so a difference now comes from
    // something that arrived during the extra pumps.
    EXPECT_EQ(count, expectedCount);
    EXPECT_EQ(sum, expectedSum);
}

INSTANTIATE_TEST_SUITE_P(QornThreads, QornRing, ::testing::Values(uint8_t{0}, uint8_t{1}, uint8_t{2}),
                         [](const ::testing::TestParamInfo<uint8_t>& reactor) {
                             return reactor.param == 0 ? "Select" : reactor.param == 1 ? "FixedRate" : "Stepped";
                         });
} // namespace
} // namespace qorn
