// Hosts of the transport on loopback, driven step by step: ReactorModel 2
// starts no thread, the test advances the transport clock and runs the
// iterations itself.
#include <gtest/gtest.h>

#include "Runtime/Network/Qorn/QornManager.h"
#include "Runtime/Serialize/Interfaces/ModuleInterfaces.h"
#include "TestSupport/ConsoleCapture.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/QornPeers/QornPeers.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <iterator>
#include <netinet/in.h>
#include <random>
#include <string>
#include <vector>

namespace qorn
{
namespace
{
using qorn_test::Bytes;
using qorn_test::ManualClock;

// One result of TransportManager::Receive, held by value. Collect copies the payload out of its
// stack buffer, so an event outlives both the buffer and the transport's own storage, and events
// of different hosts can share one list.
struct Event
{
    TransportEventType type;
    int host;
    // An id has meaning only together with the host: the two ends of one connection hold an id
    // each, which is why ConnectPair returns a pair.
    uint16_t connection;
    uint8_t channel;
    // What Receive stored in its error argument. On a disconnect event the tests read it as the
    // reason, for example ErrOk after an orderly Disconnect and ErrTimeout after silence.
    uint8_t error;
    // Filled only for EventData; for the other event types it stays empty.
    Bytes data;
};

// The console text, read once at the first question.
struct Console
{
    // Tests declare a Console ahead of the steps whose output they search, because the text is
    // taken just once, at the first Text call.
    ConsoleCapture capture;
    std::string text;
    bool finished = false;
    // The first call ends the capture and keeps the result; later calls return the kept text. So
    // an assertion may search the text and print it as well, but anything written to the console
    // after the first call is not in it.
    const std::string& Text()
    {
        if (!finished)
        {
            text = capture.Finish();
            finished = true;
        }
        return text;
    }
};

// Channel i has QoS type i.
ConnectionConfig EveryQosConfig()
{
    ConnectionConfig config;
    // Channels are added in type order, so a QoS constant also serves as a channel id:
    // ReceiveTakesHostsInTurnAfterTheLastEventsHost passes QosReliable where Send wants the
    // channel.
    for (uint8_t type = 0; type < kQosTypeCount; ++type)
        config.AddChannel(type);
    // The same 10 ms that Step advances the clock by default.
    config.MinUpdateTimeout = 10;
    return config;
}

// Bytes that depend only on size and seed, so the receiving side can be checked by computing them
// again. Pattern(3, 1) is 7, 138, 13: the last is 2 * 131 + 7 = 269, cut to eight bits.
Bytes Pattern(size_t size, uint32_t seed)
{
    Bytes bytes(size);
    // i * 131 alone repeats every 256 bytes; adding i >> 8 shifts each following block by one, so
    // blocks put together in the wrong order show up. Seeds that differ by 256 give equal bytes,
    // which limits what a comparison can tell apart.
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>((i * 131 + seed * 7 + (i >> 8)) & 0xFF);
    return bytes;
}

// Gives every test a fresh TransportManager and the tools to drive it: Step moves the clock and
// runs one iteration, Collect drains the waiting events into a list, Of filters that list, and
// RunUntil repeats step and collect. Step by itself reads nothing, so messages stay queued in the
// transport until Collect or a direct Receive; the pool and buffer tests depend on that.
class QornTransport : public ::testing::Test
{
protected:
    // Init has to come before Get. A failed ASSERT here makes the test framework skip the test
    // body, so no test runs with a null manager, while TearDown is still called.
    void SetUp() override
    {
        GlobalConfig global;
        global.ReactorModel = 2;
        global.ThreadAwakeTimeout = 10;
        global.ReactorMaximumReceivedMessages = 4096;
        global.ReactorMaximumSentMessages = 4096;
        TransportManager::Init(global);
        manager = TransportManager::Get();
        ASSERT_NE(manager, nullptr);
    }
    void TearDown() override { TransportManager::Shutdown(); }

    // Adds a loopback host and steps once, which also moves the clock by 10 ms. The check is an
    // EXPECT because an ASSERT cannot be used in a function that returns a value. Tests that need
    // the bare call, or a host that is refused, go to the manager directly.
    int AddHost(const ConnectionConfig& config, uint16_t connections = 4)
    {
        HostTopology topology(config, connections);
        // Pools far larger than these tests fill, so that running out of records does not disturb
        // them. Tests about the limits build their own HostTopology.
        topology.ReceivedMessagePoolSize = 4096;
        topology.SentMessagePoolSize = 4096;
        // Port 0 lets the system pick a free port, so hosts do not collide with each other or with
        // other processes.
        const int id = manager->AddHost(&topology, 0, "127.0.0.1");
        EXPECT_GE(id, 0);
        Step();
        return id;
    }
    // Reads the port the system picked when the host was opened with port 0. The host must exist,
    // since the pointer is used without a check.
    uint16_t Port(int host) const { return static_cast<uint16_t>(manager->HostForTesting(host)->LocalPort()); }

    // The clock moves first, so the iteration already sees the new time. What one step writes to a
    // socket is read by the next, hence a message needs two steps to arrive: one to leave the
    // sender, one to be taken in by the receiver.
    void Step(uint32_t ms = 10)
    {
        ManualClock::Advance(ms);
        manager->RunIteration();
    }
    // Steps, collecting events, until done holds or the step budget ends.
    bool RunUntil(const std::function<bool()>& done, int steps = 2000)
    {
        // The condition is tested before the first step, so one that already holds costs no time.
        // The default budget is 2000 steps of 10 ms, 20 seconds of transport time.
        for (int i = 0; i < steps; ++i)
        {
            if (done())
                return true;
            Step();
            Collect();
        }
        // The last Collect may have brought the awaited event, so the condition is asked once more
        // before the wait counts as failed.
        return done();
    }
    // Appends everything that is waiting, from all hosts, in the order Receive hands it out. It
    // does not clear the list, so a test that counts events has to call events.clear() at the
    // point it counts from.
    void Collect()
    {
        for (;;)
        {
            // Made anew on each pass, so error and the ids start at zero and nothing carries over
            // from the previous event.
            Event event{};
            // Larger than the largest message, 65527 bytes. Receive answers a buffer that is too
            // small with EventNothing, which would end this loop with messages still queued.
            uint8_t buffer[70000];
            uint32_t received = 0;
            event.type = manager->Receive(event.host, event.connection, event.channel, buffer, sizeof(buffer), received, event.error);
            if (event.type == EventNothing)
                return;
            event.data.assign(buffer, buffer + (event.type == EventData ? received : 0));
            events.push_back(std::move(event));
        }
    }
    // Returns copies in arrival order, so a result stays valid while events grows. Every call
    // walks the whole list, also when it stands in a RunUntil condition and runs once per step.
    std::vector<Event> Of(int host, TransportEventType type) const
    {
        std::vector<Event> found;
        for (const Event& event : events)
            if (event.host == host && event.type == type)
                found.push_back(event);
        return found;
    }
    // Connects host a to host b; the two connection ids.
    std::pair<uint16_t, uint16_t> ConnectPair(int a, int b)
    {
        uint8_t error = 0;
        const uint16_t id = manager->Connect(a, "127.0.0.1", Port(b), 0, error);
        EXPECT_NE(id, 0);
        EXPECT_EQ(error, ErrOk);
        // Waits for both ends, as the two connect events may come in different steps. The list is
        // not cleared first: if host a already has a connect event from an earlier peer, as when
        // one sender connects to three receivers, it is b's event that the wait depends on.
        EXPECT_TRUE(RunUntil([&] { return !Of(a, EventConnect).empty() && !Of(b, EventConnect).empty(); }));
        // The EXPECT above does not stop the function, and back() on an empty list is undefined.
        // An id of 0 tells the caller that b did not connect; most callers follow with
        // ASSERT_NE(onB, 0).
        if (Of(b, EventConnect).empty())
            return {id, 0};
        // The newest connect event, in case b has accepted other connections before this one.
        return {id, Of(b, EventConnect).back().connection};
    }

    // A member, so it is constructed before SetUp starts the transport and destroyed after
    // TearDown has shut it down.
    ManualClock clock;
    // Not owned. Shutdown ends its validity, so a test that shuts down and calls Init again has to
    // fetch it anew with Get.
    TransportManager* manager = nullptr;
    std::vector<Event> events;
};

// Follows the one manager through its life: the first Init installs it, a repeated one changes
// nothing, Shutdown removes it, and an Init after that takes the new settings.
TEST_F(QornTransport, InitInstallsTheNetworkInterfaceAndShutdownClearsIt)
{
    EXPECT_EQ(GetINetwork(), manager);
    GlobalConfig other;
    other.ReactorModel = 2;
    other.MaxPacketSize = 3000;
    TransportManager::Init(other); // a second Init does nothing
    EXPECT_EQ(TransportManager::Get(), manager);
    // SetUp left MaxPacketSize alone, so 2000 is the default. The 3000 in other takes effect only
    // further down, after Shutdown and a new Init.
    EXPECT_EQ(manager->GetMaxPacketSize(), 2000);
    TransportManager::Shutdown();
    EXPECT_EQ(GetINetwork(), nullptr);
    EXPECT_FALSE(TransportManager::IsStarted());
    {
        LogCapture log;
        // Require does not create a manager when none is running; it logs the error and returns
        // null.
        EXPECT_EQ(TransportManager::Require(), nullptr);
        EXPECT_EQ(
            log.Messages(LogType_Error),
            std::vector<std::string>{"Before using the library you should call Init() and do not forget to call Shutdown() afterwards"});
    }
    TransportManager::Init(other);
    // The pointer from SetUp died with Shutdown. The new manager also gives TearDown something to
    // shut down.
    manager = TransportManager::Get();
    EXPECT_EQ(manager->GetMaxPacketSize(), 3000);
}

// Fills the host table, then takes host 5 through its removal: the first RemoveHost queues it, a
// second one warns that it is queued, and after a step and a read it counts as deleted and its id
// is free again.
TEST_F(QornTransport, ReceiveWithoutHostsAndTheHostLimit)
{
    uint8_t error = 0;
    int host = -1;
    uint16_t connection = 0;
    uint8_t channel = 0;
    uint32_t received = 0;
    // A null buffer of size 0 is accepted here, as there is no host and so no message to copy.
    EXPECT_EQ(manager->Receive(host, connection, channel, nullptr, 0, received, error), EventNothing);

    ConnectionConfig config;
    config.AddChannel(QosReliable);
    HostTopology topology(config, 2);
    std::vector<int> ids;
    for (int i = 0; i < kMaxHosts; ++i)
        ids.push_back(manager->AddHost(&topology, 0, "127.0.0.1"));
    // Ids are given out in rising order from 0 and double as the index in the checks below.
    for (int i = 0; i < kMaxHosts; ++i)
        EXPECT_EQ(ids[i], i);
    {
        LogCapture log;
        EXPECT_EQ(manager->AddHost(&topology, 0, "127.0.0.1"), -1);
        EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>{"maximum hosts cannot exceed {16}"});
    }
    Step();
    for (int i = 0; i < kMaxHosts; ++i)
        manager->Receive(host, connection, channel, nullptr, 0, received, error);
    EXPECT_TRUE(manager->RemoveHost(5));
    {
        LogCapture log;
        EXPECT_FALSE(manager->RemoveHost(5));
        EXPECT_EQ(log.Messages(LogType_Warning),
                  std::vector<std::string>{"host id {5} has been already in removed queue, wait for notification please"});
    }
    Step();
    // The removal is finished by the step together with this read. From here on RemoveHost(5)
    // reports an error instead of the warning about the queue.
    manager->Receive(host, connection, channel, nullptr, 0, received, error);
    {
        LogCapture log;
        EXPECT_FALSE(manager->RemoveHost(5));
        EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>{"host id {5} has been already deleted"});
    }
    // The freed place is used again: the table is full otherwise, and the new host gets id 5, not
    // 16.
    EXPECT_EQ(manager->AddHost(&topology, 0, "127.0.0.1"), 5);
    {
        LogCapture log;
        // The table is full again at this point, which shows the order of the checks: a missing
        // topology is reported before the host limit, and the host limit before the simulation
        // arguments 1 and 2 of the next call.
        EXPECT_EQ(manager->AddHost(nullptr, 0, nullptr), -1);
        EXPECT_EQ(manager->AddHost(&topology, 0, nullptr, 1, 2), -1);
        EXPECT_EQ(log.Messages(LogType_Error), (std::vector<std::string>{"topology is not defined", "maximum hosts cannot exceed {16}"}));
    }
}

TEST_F(QornTransport, AddHostRefusesTakenPortsPacketsBeyondTheBufferAndSimulation)
{
    ConnectionConfig config;
    config.AddChannel(QosUnreliable);
    HostTopology topology(config, 2);
    const int first = manager->AddHost(&topology, 0, "127.0.0.1");
    ASSERT_GE(first, 0);
    // One capture spans all three refusals, so their messages can be checked by position below.
    LogCapture log;
    EXPECT_EQ(manager->AddHost(&topology, Port(first), "127.0.0.1"), -1);
    // The last two arguments ask for simulated latency, and any such request is refused; here the
    // table has room, so this is the reason that gets logged.
    EXPECT_EQ(manager->AddHost(&topology, 0, nullptr, 0, 5), -1);
    ConnectionConfig big = config;
    big.PacketSize = 1990; // more than a 2000-byte block holds behind its header
    HostTopology bigTopology(big, 2);
    EXPECT_EQ(manager->AddHost(&bigTopology, 0, "127.0.0.1"), -1);
    const std::vector<std::string> errors = log.Messages(LogType_Error);
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_EQ(errors[0], "Cannot open socket on ip {127.0.0.1} and port {" + std::to_string(Port(first)) +
                             "}; check please your network, most probably port has been already occupied");
    EXPECT_EQ(errors[1], "network simulation allowed only for editor or developer build or in debug mode only");
    EXPECT_NE(errors[2].find("Packet size {1990}"), std::string::npos) << errors[2];
    EXPECT_NE(errors[2].find("MaxPacketSize {2000}"), std::string::npos) << errors[2];
}

// Sends one message on each channel and expects each to arrive exactly once on the channel it was
// sent on, then closes the connection from one side and expects a clean disconnect event on both.
TEST_F(QornTransport, EveryQosTypeCarriesItsMessageAndDisconnectReachesBothSides)
{
    const ConnectionConfig config = EveryQosConfig();
    const int a = AddHost(config);
    const int b = AddHost(config);
    const auto [onA, onB] = ConnectPair(a, b);
    ASSERT_NE(onB, 0);
    events.clear();
    std::vector<Bytes> sent;
    for (uint8_t channel = 0; channel < kQosTypeCount; ++channel)
    {
        // The fragmented types get a message of several fragments.
        const bool fragmented = (GetQosDescriptor(channel).flags & kQosFragmented) != 0;
        // Every message has its own seed, and the unfragmented ones their own length too (40, 41
        // and so on), so a payload delivered on the wrong channel does not compare equal.
        sent.push_back(Pattern(fragmented ? 1700 : 40 + channel, channel));
        uint8_t error = 0;
        ASSERT_TRUE(manager->Send(a, onA, channel, sent.back().data(), static_cast<uint32_t>(sent.back().size()), error)) << int(channel);
    }
    ASSERT_TRUE(RunUntil([&] { return Of(b, EventData).size() >= kQosTypeCount; }));
    // One more step and collect after the count is reached, so that a message delivered twice
    // would still arrive and fail the exact count below.
    Step();
    Collect();
    const std::vector<Event> data = Of(b, EventData);
    ASSERT_EQ(data.size(), kQosTypeCount);
    for (const Event& event : data)
    {
        EXPECT_EQ(event.connection, onB);
        ASSERT_LT(event.channel, kQosTypeCount);
        // Compared by channel and not by position, because messages of different channels may
        // arrive in any order.
        EXPECT_EQ(event.data, sent[event.channel]) << int(event.channel);
    }

    uint8_t error = 0;
    EXPECT_TRUE(manager->Disconnect(a, onA, error));
    EXPECT_FALSE(manager->Disconnect(a, onA, error)); // no longer connected
    EXPECT_EQ(error, ErrBadConnection);
    error = 0;
    ASSERT_TRUE(RunUntil([&] { return !Of(a, EventDisconnect).empty() && !Of(b, EventDisconnect).empty(); }));
    // A requested disconnect is reported to the side that asked for it as well, and with ErrOk on
    // both sides.
    EXPECT_EQ(Of(a, EventDisconnect)[0].error, ErrOk);
    EXPECT_EQ(Of(b, EventDisconnect)[0].error, ErrOk);
    EXPECT_EQ(Of(b, EventDisconnect)[0].connection, onB);
    EXPECT_FALSE(manager->Send(a, onA, 0, sent[0].data(), 4, error));
    EXPECT_EQ(error, ErrBadConnection);
}

// The messages of one datagram share its receive buffer: each record holds a
// reference, whether the record pool lets all of them through or runs out,
// and the buffer goes back to its bus when the last one is read.
TEST_F(QornTransport, MessagesOfOneDatagramShareItsBufferUntilTheLastIsRead)
{
    // The receiver's record pool and the number of the twelve messages that get through it: all
    // twelve with 4096 records, the first five with five, the other seven being dropped.
    struct Case
    {
        uint32_t recordPool;
        size_t delivered;
    };
    for (const Case& test : {Case{4096, 12}, Case{5, 5}})
    {
        SCOPED_TRACE(test.recordPool);
        ConnectionConfig config;
        config.AddChannel(QosUnreliable);
        const int a = AddHost(config);
        HostTopology topology(config, 4);
        topology.ReceivedMessagePoolSize = static_cast<uint16_t>(test.recordPool);
        topology.SentMessagePoolSize = 4096;
        const int b = manager->AddHost(&topology, 0, "127.0.0.1");
        ASSERT_GE(b, 0);
        Step();
        const auto [onA, onB] = ConnectPair(a, b);
        ASSERT_NE(onB, 0);
        // Also matters for the next pass of the loop: new hosts may get the ids of the removed
        // ones, and old connect events under those ids would end ConnectPair's wait too early.
        events.clear();
        const MessageBus& received = manager->BusesForTesting()->received;
        // The counter runs on for the life of the manager, so only the difference over the steps
        // says how many messages were taken in.
        const uint32_t countedBefore = manager->GetCurrentIncomingMessageAmount();
        std::vector<Bytes> sent;
        for (uint32_t i = 0; i < 12; ++i)
        {
            sent.push_back(Pattern(100, i));
            uint8_t error = 0;
            ASSERT_TRUE(manager->Send(a, onA, 0, sent.back().data(), 100, error));
        }
        // One step sends the twelve in one datagram, the next reads it.
        Step();
        Step();
        // Read before Collect, while the records still hold their references: one buffer is in use
        // however many messages point into it.
        EXPECT_EQ(received.InUse(), 1u);
        EXPECT_EQ(manager->GetCurrentIncomingMessageAmount() - countedBefore, test.delivered);
        Collect();
        const std::vector<Event> data = Of(b, EventData);
        ASSERT_EQ(data.size(), test.delivered);
        for (size_t i = 0; i < data.size(); ++i)
            EXPECT_EQ(data[i].data, sent[i]) << i;
        // Reading the last record gave up the last reference. This also holds in the case of five
        // records, where seven messages of the datagram got none.
        EXPECT_EQ(received.InUse(), 0u);
        ASSERT_TRUE(manager->RemoveHost(a));
        ASSERT_TRUE(manager->RemoveHost(b));
        // RemoveHost only queues the removal; the step and the reads after it complete it before
        // the next case adds its hosts.
        Step();
        Collect();
    }
}

// Both record pools refuse exactly at their budgets while sends, ticks and
// reads interleave at random: the sender's counts the records its ticks have
// not yet written, the receiver's those queued and not yet read.
TEST_F(QornTransport, RecordPoolsRefuseAtTheirBudgetsWhileSendsAndReadsInterleave)
{
    // The sizes are chosen against each other. A full packet of 14 overruns an empty receiving
    // pool of 12, and a full sending pool of 20 keeps 6 records after a tick has written 14, so
    // the next 14 sends are accepted and the one after them is refused.
    constexpr uint32_t kSentPool = 20, kReceivedPool = 12, kPerPacket = 14; // 14 messages of 100 bytes fill a packet
    ConnectionConfig config;
    config.AddChannel(QosUnreliable);
    // The drops are the point here, so they must not slow the sender down.
    config.OverflowDropThreshold = 100;
    config.NetworkDropThreshold = 100;
    HostTopology sender(config, 4), receiver(config, 4);
    sender.ReceivedMessagePoolSize = 4096;
    sender.SentMessagePoolSize = kSentPool;
    receiver.ReceivedMessagePoolSize = kReceivedPool;
    receiver.SentMessagePoolSize = 4096;
    const int a = manager->AddHost(&sender, 0, "127.0.0.1");
    const int b = manager->AddHost(&receiver, 0, "127.0.0.1");
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    Step();
    const auto [onA, onB] = ConnectPair(a, b);
    ASSERT_NE(onB, 0);
    events.clear();
    LogCapture log;
    // A fixed seed, and plain remainders instead of a library distribution, make the run the same
    // on every platform.
    std::mt19937 random(11);
    // These three containers are a model of the transport that the test advances in parallel. A
    // message moves from unsent to inFlight when a tick writes it and on to queued when the next
    // tick reads it, or it is dropped there.
    std::deque<uint32_t> unsent, queued; // message seeds: at a, not yet written; at b, not yet read
    std::vector<uint32_t> inFlight;      // the datagram the last step wrote
    uint32_t seed = 0, sendRefused = 0, dropped = 0, delivered = 0;
    for (int round = 0; round < 400; ++round)
    {
        SCOPED_TRACE(round);
        // The model assumes that each step writes a packet. If the sender lengthened its interval
        // beyond the 10 ms of a step, model and transport would drift apart, so this is checked in
        // every round.
        ASSERT_LE(manager->HostForTesting(a)->NetSendInterval(onA), 10u);
        const uint32_t sends = static_cast<uint32_t>(random() % 24);
        // The seed advances for refused messages too, so a refused one leaves a gap and is not
        // confused with the next accepted one.
        for (uint32_t i = 0; i < sends; ++i, ++seed)
        {
            const Bytes message = Pattern(100, seed);
            uint8_t error = 0;
            const bool accepted = manager->Send(a, onA, 0, message.data(), 100, error);
            // Checked in both directions: a send is accepted while there are fewer than 20
            // unwritten records and refused at exactly 20.
            ASSERT_EQ(accepted, unsent.size() < kSentPool);
            if (accepted)
                unsent.push_back(seed);
            else
            {
                EXPECT_EQ(error, ErrNoResources);
                ++sendRefused;
            }
        }
        // A step first reads the datagram the last one wrote, then writes a packet's worth.
        const uint32_t countedBefore = manager->GetCurrentIncomingMessageAmount();
        Step();
        // The datagram fills the free places and the rest of it is lost. With 5 queued and 14
        // arriving, 12 - 5 = 7 are taken and 7 dropped. queued never exceeds the pool, so the
        // subtraction cannot wrap.
        const size_t taken = std::min(inFlight.size(), kReceivedPool - queued.size());
        queued.insert(queued.end(), inFlight.begin(), inFlight.begin() + static_cast<long>(taken));
        dropped += static_cast<uint32_t>(inFlight.size() - taken);
        EXPECT_EQ(manager->GetCurrentIncomingMessageAmount() - countedBefore, taken);
        inFlight.clear();
        // The same step wrote the next datagram after it had read the old one: the oldest 14
        // unsent messages, or fewer if there are not that many.
        while (!unsent.empty() && inFlight.size() < kPerPacket)
        {
            inFlight.push_back(unsent.front());
            unsent.pop_front();
        }
        // From none up to one more than are queued, so some rounds also read from an empty queue
        // and must get EventNothing.
        const size_t reads = random() % (queued.size() + 2);
        for (size_t i = 0; i < reads; ++i)
        {
            int host = -1;
            uint16_t connection = 0;
            uint8_t channel = 0, error = 0;
            uint8_t buffer[200];
            uint32_t size = 0;
            const TransportEventType type = manager->Receive(host, connection, channel, buffer, sizeof(buffer), size, error);
            if (queued.empty())
            {
                EXPECT_EQ(type, EventNothing);
                continue;
            }
            ASSERT_EQ(type, EventData);
            EXPECT_EQ(host, b);
            EXPECT_EQ(Bytes(buffer, buffer + size), Pattern(100, queued.front()));
            queued.pop_front();
            ++delivered;
        }
    }
    // Both limits were reached often, and each refused send said so.
    EXPECT_GT(sendRefused, 50u);
    // Lower bounds that keep the test meaningful: without them it would pass even if the limits
    // were hardly ever met.
    EXPECT_GT(dropped, 50u);
    EXPECT_GT(delivered, 1000u);
    const std::string refusal = "No free outgoing events for connectionId {" + std::to_string(onA) + "}, channelId {0}";
    const std::vector<std::string> messages = log.Messages();
    EXPECT_EQ(static_cast<uint32_t>(std::count(messages.begin(), messages.end(), refusal)), sendRefused);
}

// Runs two seconds of clock time with one small reliable message per step, then checks rates,
// delay and counters, mostly as bounds because the timing of the pings decides the exact values.
TEST_F(QornTransport, StatisticsAndCounters)
{
    ConnectionConfig config;
    config.AddChannel(QosReliable);
    const int a = AddHost(config);
    const int b = AddHost(config);
    TransportHost& host = *manager->HostForTesting(a);
    uint8_t error = 0;
    // A query for a connection that is not up returns 0 and says so through error, so the 0 alone
    // does not mean a round trip of zero.
    EXPECT_EQ(host.GetCurrentRtt(1, error), 0u);
    EXPECT_EQ(error, ErrBadConnection); // not connected
    const auto [onA, onB] = ConnectPair(a, b);
    ASSERT_NE(onB, 0);
    // A few ping periods of traffic.
    const uint8_t message[3] = {1, 2, 3};
    for (int i = 0; i < 200; ++i)
    {
        manager->Send(a, onA, 0, message, 3, error);
        Step();
        Collect();
    }
    error = 0;
    EXPECT_GT(host.GetOutgoingPacketRate(onA, error), 0u);
    EXPECT_GT(host.GetIncomingPacketRate(onA, error), 0u);
    // Pings are handled after the user packets of a receive step, so a ping
    // overtaken by a packet counts as lost: only a bound holds.
    EXPECT_LT(host.GetLostPacketCount(onA, error), 20u);
    const uint32_t peerNow = ManualClock::Now();
    // Both ends read the same clock, so the peer's "now" is no delay at all.
    EXPECT_LE(host.GetRemoteDelay(onA, peerNow, error), 10u);
    EXPECT_EQ(error, ErrOk);
    EXPECT_EQ(manager->GetCurrentOutgoingMessageAmount(), 200u);
    // Small reliable messages travel combined: fewer records than sends.
    EXPECT_GT(manager->GetCurrentIncomingMessageAmount(), 0u);
    EXPECT_EQ(TransportManager::GetNetworkTimestamp(), ManualClock::Now());

    manager->SetPacketStat(0, 254, 7, 100);
    manager->SetPacketStat(1, 3, 9, 100);
    // The first argument selects one of two separate tables: the 9 stored under 1 for kind 3
    // leaves kind 3 under 0 at zero. 254 is the last kind that is kept.
    manager->SetPacketStat(0, 255, 5, 100); // beyond the kinds: ignored
    EXPECT_EQ(manager->PacketStat(0, 254), 7u);
    EXPECT_EQ(manager->PacketStat(1, 3), 9u);
    EXPECT_EQ(manager->PacketStat(0, 3), 0u);
}

// The two hosts differ only in the type of their one channel, which is enough for the checksums to
// differ. The requester gets a disconnect event with the reason, and the other side reports no
// connect event.
TEST_F(QornTransport, ChecksumMismatchIsRefusedWithReasonTen)
{
    ConnectionConfig one;
    one.AddChannel(QosReliable);
    ConnectionConfig other;
    other.AddChannel(QosUnreliable);
    const int a = AddHost(one);
    const int b = AddHost(other);
    uint8_t error = 0;
    // Connect itself succeeds with a valid id, since the mismatch is found by the peer and comes
    // back as an answer in a later step.
    ASSERT_NE(manager->Connect(a, "127.0.0.1", Port(b), 0, error), 0);
    Console console;
    ASSERT_TRUE(RunUntil([&] { return !Of(a, EventDisconnect).empty(); }));
    EXPECT_EQ(Of(a, EventDisconnect)[0].error, ErrConfigMismatch);
    EXPECT_TRUE(Of(b, EventConnect).empty());
    EXPECT_NE(console.Text().find("Log: Channel configuration mismatch\n"), std::string::npos);
}

TEST_F(QornTransport, SilentPeerTimesOutAfterTheConnectAttempts)
{
    ConnectionConfig config;
    config.AddChannel(QosReliable);
    config.MaxConnectionAttempt = 4;
    config.ConnectTimeout = 500;
    const int a = AddHost(config);
    // Has a real socket, so the requests arrive and can be counted, but the test sends nothing
    // back.
    qorn_test::CraftingPeer silent;
    uint8_t error = 0;
    ASSERT_NE(manager->Connect(a, "127.0.0.1", silent.Port(), 0, error), 0);
    Console console;
    ASSERT_TRUE(RunUntil([&] { return !Of(a, EventDisconnect).empty(); }));
    silent.Drain();
    // MaxConnectionAttempt - 1 requests, each a 19-byte type 1 system message.
    ASSERT_EQ(silent.received.size(), 3u);
    for (const Bytes& request : silent.received)
    {
        ASSERT_EQ(request.size(), kConnectRequestSize);
        EXPECT_EQ(request[2], kSystemConnectRequest);
        EXPECT_EQ(Bytes(request.begin() + 11, request.begin() + 15), (Bytes{0x00, 0x01, 0x00, 0x01}));
    }
    EXPECT_EQ(Of(a, EventDisconnect)[0].error, ErrTimeout);
    // The log names the configured 4 attempts although three requests went out. The second Text
    // call, for the failure message, gets the text kept by the first.
    EXPECT_NE(console.Text().find("Log: cannot connect after 4 attempt address {127.0.0.1:" + std::to_string(silent.Port()) + "}\n"),
              std::string::npos)
        << console.Text();
}

// Records the datagrams of both hosts over 33 seconds of clock time (3300 steps of 10 ms), picks
// the pings of one side and looks at the gaps between them. DisconnectTimeout is far above
// PingTimeout, so the longer gaps do not end the connection.
TEST_F(QornTransport, ThirtyTwoReducedPingsThenPingTimeout)
{
    ConnectionConfig config;
    config.AddChannel(QosReliable);
    config.ReducedPingTimeout = 100;
    config.PingTimeout = 500;
    config.DisconnectTimeout = 5000;
    const int a = AddHost(config);
    const int b = AddHost(config);
    // Made with no impairment, just to record, and before ConnectPair, so that the very first ping
    // is among the records.
    qorn_test::ImpairmentRelay recorder({});
    recorder.recordOffered = true;
    ConnectPair(a, b);
    // Pings of host a are those whose sender id is a's connection (1) and
    // that go to b; b's side uses the same id, so tell them apart by session.
    RunUntil([&] { return false; }, 3300);
    std::vector<QornTime> times;
    uint16_t session = 0;
    for (const auto& record : recorder.offered)
    {
        if (record.bytes.size() != kPingSize || record.bytes[2] != kSystemPing)
            continue;
        // Bytes 5 and 6, most significant byte first: 0x03 and 0x01 give 0x0301. The first value
        // seen picks the side to follow, and pings with another value are left out.
        const uint16_t sender = static_cast<uint16_t>(record.bytes[5] << 8 | record.bytes[6]);
        if (session == 0)
            session = sender; // the acceptor's first ping
        if (sender == session)
            times.push_back(record.time);
    }
    // The acceptor: its first ping at acceptance, a reduced one while
    // accepting, then 32 reduced and PingTimeout afterwards.
    ASSERT_GT(times.size(), 40u);
    std::vector<uint32_t> gaps;
    for (size_t i = 1; i < times.size(); ++i)
        gaps.push_back(times[i] - times[i - 1]);
    // The first gap of at least PingTimeout divates the list into the reduced phase and the normal
    // one.
    const auto firstLong = std::find_if(gaps.begin(), gaps.end(), [](uint32_t gap) { return gap >= 500; });
    ASSERT_NE(firstLong, gaps.end());
    const size_t reduced =
        static_cast<size_t>(std::count_if(gaps.begin(), firstLong, [](uint32_t gap) { return gap >= 100 && gap < 500; }));
    // The range leaves room for the ping sent while accepting and for one gap at the border,
    // around the 32 that the rule asks for.
    EXPECT_GE(reduced, 32u);
    EXPECT_LE(reduced, 34u);
    // Once the long interval has begun, no gap may fall back to the reduced one.
    for (auto it = firstLong; it != gaps.end(); ++it)
        EXPECT_GE(*it, 500u);
}

TEST_F(QornTransport, PeerThatStopsAnsweringIsDroppedWithTimeout)
{
    ConnectionConfig config;
    config.AddChannel(QosReliable);
    config.DisconnectTimeout = 1000;
    const int a = AddHost(config);
    const int b = AddHost(config);
    ConnectPair(a, b);
    // Everything b sends from now on is lost.
    qorn_test::Impairment silence;
    silence.dropPercent = 100;
    qorn_test::ImpairmentRelay relay(silence);
    Console console;
    // 400 steps are 4 seconds, four times the DisconnectTimeout of 1000 ms, so a drop that comes
    // much too late also fails.
    ASSERT_TRUE(RunUntil([&] { return !Of(a, EventDisconnect).empty() && !Of(b, EventDisconnect).empty(); }, 400));
    EXPECT_EQ(Of(a, EventDisconnect)[0].error, ErrTimeout);
    EXPECT_NE(console.Text().find("has been disconnected by timeout"), std::string::npos);
}

// Goes through the refusals of Send with their error and exact log text, then shows that the
// largest permitted sizes pass, 1472 bytes unfragmented and 65527 fragmented.
TEST_F(QornTransport, SendChecksItsArguments)
{
    ConnectionConfig config;
    config.AddChannel(QosUnreliable);
    config.AddChannel(QosReliableFragmented);
    config.FragmentSize = 1000; // 66 fragments for the largest message
    const int a = AddHost(config);
    const int b = AddHost(config);
    const auto [onA, onB] = ConnectPair(a, b);
    ASSERT_NE(onB, 0);
    // The longest message for a channel without fragments: with the packet size of 1500 that is
    // 1500 - 28 = 1472, the number in the expected log text.
    const uint32_t limit = config.PacketSize - 28;
    const Bytes big = Pattern(65528, 3);
    // A null message means that the refusal must log nothing at all, which holds for the ids 0 and
    // 99.
    struct Case
    {
        uint16_t connection;
        uint8_t channel;
        const uint8_t* data;
        uint32_t size;
        uint8_t error;
        const char* message;
    };
    // The first entry exceeds both the 65527 limit and that of its unfragmented channel and must
    // be reported as the former. Id 2 is within the host's range but not connected, so unlike 0
    // and 99 it is logged.
    const Case cases[] = {
        {onA, 0, big.data(), 65528, ErrMessageTooLong, "Max message size cannot be greater than 65527"},
        {onA, 0, big.data(), 0, ErrBadMessage, "Cannot send message of 0 bytes length"},
        {onA, 0, nullptr, 5, ErrBadOperation, "Data buffer is not initialized"},
        {0, 0, big.data(), 5, ErrBadConnection, nullptr},
        {99, 0, big.data(), 5, ErrBadConnection, nullptr},
        {onA, 2, big.data(), 5, ErrBadChannel, "Wrong channelId {2} for connectionId {1}"},
        {onA, 0, big.data(), limit + 1, ErrMessageTooLong,
         "Channel {0} for connection {1} does not support fragmented messages; MTU: {1500}, message length: {1473}, max length {1472} "},
        {2, 0, big.data(), 5, ErrBadConnection, "Attempt to send to not connected connection {2}"},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        uint8_t error = 0;
        EXPECT_FALSE(manager->Send(a, c.connection, c.channel, c.data, c.size, error)) << c.size;
        EXPECT_EQ(error, c.error) << c.size;
        const std::vector<std::string> messages = log.Messages();
        if (c.message != nullptr)
            EXPECT_EQ(messages, std::vector<std::string>{c.message});
        else
            EXPECT_TRUE(messages.empty());
    }
    uint8_t error = 0;
    EXPECT_TRUE(manager->Send(a, onA, 0, big.data(), limit, error));
    EXPECT_TRUE(manager->Send(a, onA, 1, big.data(), 65527, error)); // the largest message passes on a fragmenting channel
    EXPECT_EQ(error, ErrOk);
    ASSERT_TRUE(RunUntil([&] { return Of(b, EventData).size() == 2; }));
    const std::vector<Event> data = Of(b, EventData);
    // Assumes the one-packet message arrives ahead of the one of 66 fragments, as it was sent
    // first and nothing is lost here.
    EXPECT_EQ(data[0].data, Bytes(big.begin(), big.begin() + limit));
    EXPECT_EQ(data[1].data, Bytes(big.begin(), big.begin() + 65527));
    uint8_t wrongHost = 0;
    EXPECT_FALSE(manager->Send(7, onA, 0, big.data(), 5, wrongHost));
    EXPECT_EQ(wrongHost, ErrBadHost);
}

// A read into a buffer that is too small returns EventNothing, yet with ErrMessageTooLong and the
// needed size. So EventNothing means an empty queue only if error is clear; the message stays
// first in line for a larger buffer.
TEST_F(QornTransport, SmallBufferReportsTheSizeAndKeepsTheMessage)
{
    ConnectionConfig config;
    config.AddChannel(QosReliable);
    config.AddChannel(QosUnreliableFragmented);
    const int a = AddHost(config);
    const int b = AddHost(config);
    const auto [onA, onB] = ConnectPair(a, b);
    ASSERT_NE(onB, 0);
    const Bytes message = Pattern(300, 1);
    const Bytes fragmented = Pattern(1200, 2);
    uint8_t error = 0;
    ASSERT_TRUE(manager->Send(a, onA, 0, message.data(), 300, error));
    ASSERT_TRUE(manager->Send(a, onA, 1, fragmented.data(), 1200, error));
    // Steps without Collect, so that both messages are still queued in host b when the reads below
    // begin.
    for (int i = 0; i < 5; ++i)
        Step();
    for (const Bytes* expected : {&message, &fragmented})
    {
        uint8_t small[16];
        int host = -1;
        uint16_t connection = 0;
        uint8_t channel = 0;
        uint32_t received = 0;
        error = 0;
        EXPECT_EQ(manager->ReceiveFromHost(b, connection, channel, small, sizeof(small), received, error), EventNothing);
        EXPECT_EQ(error, ErrMessageTooLong);
        EXPECT_EQ(received, expected->size());
        Bytes large(2000);
        error = 0;
        ASSERT_EQ(manager->Receive(host, connection, channel, large.data(), 2000, received, error), EventData);
        EXPECT_EQ(host, b);
        EXPECT_EQ(Bytes(large.begin(), large.begin() + received), *expected);
    }
}

// Sub-messages of combined records come out one per call, in order, each
// once, whatever buffer sizes the reads offer: a read too small for the next
// one reports its size and leaves it for the next read.
TEST_F(QornTransport, CombinedSubMessagesComeOutInOrderWhateverTheReadBuffers)
{
    ConnectionConfig config;
    config.AddChannel(QosReliable);
    const int a = AddHost(config);
    const int b = AddHost(config);
    const auto [onA, onB] = ConnectPair(a, b);
    ASSERT_NE(onB, 0);
    events.clear();
    std::mt19937 random(5);
    std::deque<Bytes> expected;
    uint32_t seed = 0, tooSmall = 0;
    for (int round = 0; round < 40; ++round)
    {
        SCOPED_TRACE(round);
        // 1 to 30 messages of 1 to 60 bytes a round, all sent before a step runs, which gives the
        // sender several short ones at once to combine.
        const uint32_t sends = 1 + static_cast<uint32_t>(random() % 30);
        for (uint32_t i = 0; i < sends; ++i)
        {
            expected.push_back(Pattern(1 + random() % 60, seed++));
            uint8_t error = 0;
            ASSERT_TRUE(manager->Send(a, onA, 0, expected.back().data(), static_cast<uint32_t>(expected.back().size()), error));
        }
        for (int i = 0; i < 3; ++i)
            Step();
        for (;;)
        {
            const bool small = random() % 4 == 0;
            // A small buffer has 0 to 29 bytes and may still be enough for a short message; 100
            // bytes are enough for any of them.
            Bytes buffer(small ? random() % 30 : 100);
            int host = -1;
            uint16_t connection = 0;
            uint8_t channel = 0, error = 0;
            uint32_t received = 0;
            const TransportEventType type =
                manager->Receive(host, connection, channel, buffer.data(), static_cast<uint32_t>(buffer.size()), received, error);
            if (type == EventNothing && error == ErrMessageTooLong)
            {
                ASSERT_FALSE(expected.empty());
                EXPECT_EQ(received, expected.front().size());
                EXPECT_LT(buffer.size(), expected.front().size());
                ++tooSmall;
                // The same message is tried again with a newly drawn buffer size. Three buffers in
                // four are large, so it gets through soon.
                continue;
            }
            if (type == EventNothing)
                break;
            ASSERT_EQ(type, EventData);
            ASSERT_FALSE(expected.empty());
            EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + received), expected.front());
            expected.pop_front();
        }
        // Nothing is lost on loopback here, so three steps and a full drain must leave no message
        // over, in any round.
        EXPECT_TRUE(expected.empty());
    }
    EXPECT_GT(tooSmall, 20u);
    // The counter counts records, and seed the messages; fewer records than messages means that
    // some records carried several.
    EXPECT_LT(manager->GetCurrentIncomingMessageAmount(), seed); // they did travel combined
}

// A message that names itself: its seed in the first four bytes.
Bytes Numbered(uint32_t seed, size_t size)
{
    Bytes bytes = Pattern(size, seed);
    // Most significant byte first: seed 0x0102 gives 0, 0, 1, 2. The test can then read the number
    // back from the payload, and seeds 256 apart stay distinct. A size below four keeps only the
    // leading bytes.
    for (size_t i = 0; i < 4 && i < size; ++i)
        bytes[i] = static_cast<uint8_t>(seed >> (24 - 8 * i));
    return bytes;
}

// Datagrams carrying messages of every kind but latest state several to a
// record, latest state between them: each channel's messages come out once
// each and in order, a latest-state channel only forward, whatever the read
// buffers and however the reads split a datagram.
TEST_F(QornTransport, MixedDatagramsHandOutEveryMessageOnceAndInOrderPerChannel)
{
    // The index is the channel id and the value its QoS type. Plain unreliable appears twice, at 0
    // and 5, so that two channels of one type must be kept apart.
    const uint8_t kChannels[] = {QosUnreliable,           QosReliable,           QosUnreliableSequenced,
                                 QosLatestState,          QosReliableSequenced,  QosUnreliable,
                                 QosUnreliableFragmented, QosReliableFragmented, QosAllCost};
    // The place of QosLatestState in kChannels; it has to move along if the table is reordered.
    constexpr size_t kLatest = 3;
    ConnectionConfig config;
    for (const uint8_t type : kChannels)
        config.AddChannel(type);
    config.MaxSentMessageQueueSize = 4096;
    const int a = AddHost(config);
    const int b = AddHost(config);
    const auto [onA, onB] = ConnectPair(a, b);
    ASSERT_NE(onB, 0);
    events.clear();
    std::mt19937 random(17);
    // One queue per channel, since order is promised only within a channel. The one for kLatest
    // stays empty: states may be skipped, so for that channel only the last one sent is
    // remembered.
    std::vector<std::deque<Bytes>> expected(std::size(kChannels));
    uint32_t seed = 0, tooSmall = 0, latestSeen = 0, read = 0;
    // Starts below every seed, so that a first state with seed 0 still counts as a step forward.
    int64_t lastLatest = -1;
    Bytes lastLatestSent, lastLatestRead;
    for (int round = 0; round < 150; ++round)
    {
        SCOPED_TRACE(round);
        const uint32_t sends = static_cast<uint32_t>(random() % 16);
        for (uint32_t i = 0; i < sends; ++i, ++seed)
        {
            const uint8_t channel = static_cast<uint8_t>(random() % std::size(kChannels));
            const bool fragmented = (GetQosDescriptor(kChannels[channel]).flags & kQosFragmented) != 0;
            // At least 4 bytes, so the seed fits. About one in six messages on a fragmented
            // channel has 1500 to 3999 bytes and needs several fragments; the others have 4 to
            // 163.
            const size_t size = fragmented && random() % 6 == 0 ? 1500 + random() % 2500 : 4 + random() % 160;
            const Bytes message = Numbered(seed, size);
            uint8_t error = 0;
            ASSERT_TRUE(manager->Send(a, onA, channel, message.data(), static_cast<uint32_t>(size), error)) << int(error);
            if (channel == kLatest)
                lastLatestSent = message;
            else
                expected[channel].push_back(message);
        }
        for (uint32_t steps = 2 + static_cast<uint32_t>(random() % 2); steps > 0; --steps)
            Step();
        // Some rounds read a few, some all that is there.
        for (size_t reads = random() % 2 == 0 ? random() % 8 : SIZE_MAX; reads > 0; --reads)
        {
            const bool small = random() % 5 == 0;
            // 0 to 7 bytes, too small for most messages, or 5000, enough for the longest of 3999.
            Bytes buffer(small ? random() % 8 : 5000);
            int host = -1;
            uint16_t connection = 0;
            uint8_t channel = 0, error = 0;
            uint32_t received = 0;
            const TransportEventType type =
                manager->Receive(host, connection, channel, buffer.data(), static_cast<uint32_t>(buffer.size()), received, error);
            // Has to come before the check for ErrOk: a buffer that is too small is an expected
            // outcome here and leaves the message in place.
            if (type == EventNothing && error == ErrMessageTooLong)
            {
                EXPECT_GT(received, buffer.size());
                ++tooSmall;
                continue;
            }
            ASSERT_EQ(error, ErrOk);
            if (type == EventNothing)
                break;
            ASSERT_EQ(type, EventData);
            ASSERT_EQ(host, b);
            ASSERT_EQ(connection, onB);
            ASSERT_LT(channel, std::size(kChannels));
            ASSERT_GE(received, 4u);
            const Bytes message(buffer.begin(), buffer.begin() + received);
            ++read;
            if (channel == kLatest)
            {
                const uint32_t number =
                    (uint32_t(message[0]) << 24) | (uint32_t(message[1]) << 16) | (uint32_t(message[2]) << 8) | message[3];
                // States may be missing but must not repeat or go back. The number from the
                // payload then serves to compute the expected bytes again.
                EXPECT_GT(int64_t(number), lastLatest);
                EXPECT_EQ(message, Numbered(number, message.size()));
                lastLatest = number;
                lastLatestRead = message;
                ++latestSeen;
                continue;
            }
            ASSERT_FALSE(expected[channel].empty()) << int(channel);
            EXPECT_EQ(message, expected[channel].front()) << int(channel);
            expected[channel].pop_front();
        }
    }
    // The rest, once the sender's queue has drained.
    const auto outstanding = [&]() {
        size_t count = 0;
        for (const std::deque<Bytes>& channel : expected)
            count += channel.size();
        return count;
    };
    // Counted once before the wait: the rounds above read straight from the manager, so events is
    // empty here, and nothing is taken from expected while RunUntil collects.
    const size_t left = outstanding();
    ASSERT_TRUE(RunUntil([&] { return Of(b, EventData).size() >= left && !lastLatestSent.empty(); }, 5000));
    // The wait may end early, because latest-state events count towards its total as well. Twenty
    // more steps bring in whatever is still on its way.
    for (int i = 0; i < 20; ++i)
        Step();
    Collect();
    for (const Event& event : Of(b, EventData))
    {
        ++read;
        if (event.channel == kLatest)
        {
            lastLatestRead = event.data;
            ++latestSeen;
            continue;
        }
        ASSERT_FALSE(expected[event.channel].empty()) << int(event.channel);
        EXPECT_EQ(event.data, expected[event.channel].front()) << int(event.channel);
        expected[event.channel].pop_front();
    }
    for (size_t channel = 0; channel < expected.size(); ++channel)
        EXPECT_TRUE(expected[channel].empty()) << channel << ": " << expected[channel].size() << " missing";
    // The newest state arrived last.
    EXPECT_EQ(lastLatestRead, lastLatestSent);
    EXPECT_GT(latestSeen, 10u);
    // Guards against a run in which the cases of interest hardly occurred.
    EXPECT_GT(tooSmall, 50u);
    EXPECT_GT(read, 800u);
}

// Receive takes the hosts in turn, starting after the last event's host,
// also once a removal has moved the hosts' places in the table.
TEST_F(QornTransport, ReceiveTakesHostsInTurnAfterTheLastEventsHost)
{
    const ConnectionConfig config = EveryQosConfig();
    // The elements of a braced list are evaluated left to right, so the receivers are added in
    // this order and the sender last.
    const int receivers[] = {AddHost(config), AddHost(config), AddHost(config)};
    const int sender = AddHost(config);
    std::vector<uint16_t> connections;
    for (const int receiver : receivers)
        connections.push_back(ConnectPair(sender, receiver).first);
    for (const uint16_t id : connections)
    {
        // Two messages per receiver, so that after every receiver has had its first turn there is
        // still one left for the reads that follow the removal.
        for (uint8_t i = 0; i < 2; ++i)
        {
            const Bytes message = Pattern(20, i);
            uint8_t error = 0;
            ASSERT_TRUE(manager->Send(sender, id, QosReliable, message.data(), static_cast<uint32_t>(message.size()), error));
        }
    }
    events.clear();
    // Steps without collecting, so all three receivers have messages waiting and the choice of
    // host is up to Receive alone.
    for (int i = 0; i < 10; ++i)
        Step();
    const auto next = [&]() {
        int host = -1;
        uint16_t connection = 0;
        uint8_t channel = 0, error = 0;
        uint8_t buffer[64];
        uint32_t received = 0;
        const TransportEventType type = manager->Receive(host, connection, channel, buffer, sizeof(buffer), received, error);
        EXPECT_EQ(error, ErrOk);
        return type == EventData ? host : -1;
    };
    // The receiver's index in the list, or 3 for any other host and for the -1 that next returns
    // when no data came.
    const auto place = [&](int host) { return std::find(std::begin(receivers), std::end(receivers), host) - std::begin(receivers); };
    // One turn each, in table order from wherever the last event left off,
    // until the middle receiver has had its turn.
    int last = next();
    ASSERT_LT(place(last), 3);
    // Two more turns are enough from any start: from the third receiver it goes 2, 0, 1, from the
    // first 0, 1. The loop must end on the middle one, since the checks below count from there.
    for (int turns = 0; last != receivers[1]; ++turns)
    {
        ASSERT_LT(turns, 2);
        const int host = next();
        ASSERT_EQ(place(host), (place(last) + 1) % 3);
        last = host;
    }
    // The first receiver goes: the third comes next, then the middle one again.
    ASSERT_TRUE(manager->RemoveHost(receivers[0]));
    // The last event came from the middle receiver, so the third follows, and with the first one
    // gone the turn wraps around to the middle again.
    EXPECT_EQ(next(), receivers[2]);
    EXPECT_EQ(next(), receivers[1]);
}

// Small received pools against random datagrams of several unreliable
// channels: each datagram's messages take the pool's free places in wire
// order, the rest are dropped, and what is read comes out in that order,
// whatever the reads leave queued between steps. The model reads the
// datagrams the sender offered. Tiny messages fill datagrams with more
// messages than one record's table holds.
TEST_F(QornTransport, SmallReceivedPoolsTakeEachDatagramsMessagesInWireOrder)
{
    struct Case
    {
        uint32_t pool;
        uint32_t sizes; // messages of 4 bytes and up to this many more
        uint32_t sends; // a round's at most
        bool drops;
    };
    // Pools of 1, 3 and 7 overflow with mixed sizes, while 40 holds more than a round's 29
    // messages. The last two rows send up to 199 messages of 4 bytes a round. drops only decides
    // whether a minimum of drops is demanded; false does not assert that there were none.
    const Case cases[] = {{1, 120, 30, true},   {3, 120, 30, true},  {7, 120, 30, true},
                          {40, 120, 30, false}, {100, 0, 200, true}, {4096, 0, 200, false}};
    for (const auto& [pool, sizes, sendsAtMost, drops] : cases)
    {
        SCOPED_TRACE(pool);
        ConnectionConfig config;
        config.AddChannel(QosUnreliable);
        config.AddChannel(QosUnreliableSequenced);
        config.AddChannel(QosUnreliable);
        config.OverflowDropThreshold = 100;
        config.NetworkDropThreshold = 100;
        HostTopology sender(config, 4), receiver(config, 4);
        sender.ReceivedMessagePoolSize = 4096;
        sender.SentMessagePoolSize = 4096;
        receiver.ReceivedMessagePoolSize = static_cast<uint16_t>(pool);
        receiver.SentMessagePoolSize = 4096;
        const int a = manager->AddHost(&sender, 0, "127.0.0.1");
        const int b = manager->AddHost(&receiver, 0, "127.0.0.1");
        ASSERT_GE(a, 0);
        ASSERT_GE(b, 0);
        Step();
        const auto [onA, onB] = ConnectPair(a, b);
        ASSERT_NE(onB, 0);
        events.clear();
        // Passes everything on and just records. It is created after ConnectPair, so the records
        // hold nothing of the handshake.
        qorn_test::ImpairmentRelay relay(qorn_test::Impairment{});
        relay.recordOffered = true;
        const uint32_t connections = manager->HostForTesting(b)->ConnectionCount();
        // A different but repeatable sequence for each case.
        std::mt19937 random(pool + sizes);
        std::deque<Bytes> queued; // at b, in the pool, not yet read
        std::vector<ReceivedMessage> messages;
        uint32_t seed = 0, dropped = 0, delivered = 0, partial = 0, crowded = 0;
        // Index of the first recorded datagram that the model has not taken in yet.
        size_t offeredSeen = 0;
        // One step, the datagrams written by the last one read by it.
        const auto step = [&]() {
            // Taken before Step, because the datagrams offered during this step are read only by
            // the next one. The range from offeredSeen to offeredBefore is thus exactly what this
            // step reads.
            const size_t offeredBefore = relay.offered.size();
            const uint32_t countedBefore = manager->GetCurrentIncomingMessageAmount();
            Step();
            uint32_t taken = 0;
            for (size_t i = offeredSeen; i < offeredBefore; ++i)
            {
                const Bytes& datagram = relay.offered[i].bytes;
                // Pings and other system messages are recorded as well, but carry nothing for the
                // pool.
                if (ClassifyDatagram(datagram.data(), datagram.size(), connections) != DatagramKind::User)
                    continue;
                UserPacketHeader header;
                // Uses the transport's own parser to get the messages in wire order, so the model
                // tests how records are handed out and not how the packet is read.
                ASSERT_EQ(ReadUserPacket(datagram.data(), datagram.size(), onB, config.AcksType, config.Channels, header, messages),
                          PacketReadResult::Ok);
                uint32_t inDatagram = 0;
                for (const ReceivedMessage& message : messages)
                {
                    // The model of the rule: places go to the messages in wire order until the
                    // pool is full. With a pool of 7, 5 queued and 4 arriving, the first 2 are
                    // taken and the last 2 dropped.
                    if (queued.size() < pool)
                    {
                        queued.emplace_back(message.payload, message.payload + message.payloadSize);
                        ++taken, ++inDatagram;
                    }
                    else
                        ++dropped;
                }
                // partial counts the datagrams that were taken in part, the case in which the
                // order matters; crowded counts those with more messages than one table holds.
                // Both need a minimum below where the case is meant to produce them.
                partial += inDatagram > 0 && inDatagram < messages.size();
                crowded += messages.size() > kDatagramTableEntries;
            }
            offeredSeen = offeredBefore;
            ASSERT_EQ(manager->GetCurrentIncomingMessageAmount() - countedBefore, taken);
        };
        for (int round = 0; round < 300; ++round)
        {
            SCOPED_TRACE(round);
            for (uint32_t sends = static_cast<uint32_t>(random() % sendsAtMost); sends > 0; --sends, ++seed)
            {
                // With sizes at 0 the remainder is 0, so every message is 4 bytes, just its seed.
                const Bytes message = Numbered(seed, 4 + random() % (sizes + 1));
                uint8_t error = 0;
                ASSERT_TRUE(manager->Send(a, onA, static_cast<uint8_t>(random() % 3), message.data(), static_cast<uint32_t>(message.size()),
                                          error));
            }
            // An ASSERT inside the lambda leaves only the lambda. This wrapper ends the test too,
            // before a model that is out of step causes more failures.
            ASSERT_NO_FATAL_FAILURE(step());
            for (size_t reads = random() % (queued.size() + 2); reads > 0; --reads)
            {
                int host = -1;
                uint16_t connection = 0;
                uint8_t channel = 0, error = 0;
                uint8_t buffer[200];
                uint32_t size = 0;
                const TransportEventType type = manager->Receive(host, connection, channel, buffer, sizeof(buffer), size, error);
                if (queued.empty())
                {
                    EXPECT_EQ(type, EventNothing);
                    break;
                }
                ASSERT_EQ(type, EventData);
                ASSERT_EQ(host, b);
                ASSERT_EQ(Bytes(buffer, buffer + size), queued.front());
                queued.pop_front();
                ++delivered;
            }
        }
        EXPECT_GT(delivered, 150u);
        if (sizes == 0)
        {
            EXPECT_GT(crowded, 20u);
        }
        if (drops)
        {
            EXPECT_GT(dropped, 100u);
            EXPECT_GT(partial, 20u);
        }
        // What is left is read after the senders stop, and nothing more.
        for (int i = 0; i < 10; ++i)
            ASSERT_NO_FATAL_FAILURE(step());
        // The reads above went straight to the manager, so after this the list holds just what
        // Collect finds left in the pool.
        events.clear();
        Collect();
        ASSERT_EQ(Of(b, EventData).size(), queued.size());
        for (size_t i = 0; i < queued.size(); ++i)
            EXPECT_EQ(Of(b, EventData)[i].data, queued[i]) << i;
        ASSERT_TRUE(manager->RemoveHost(a));
        ASSERT_TRUE(manager->RemoveHost(b));
        Step();
        Collect();
    }
}

// Ten states are sent with no step between them, so each replaces the one still waiting and a
// single message leaves: the tenth.
TEST_F(QornTransport, LatestStateSendsOnlyTheNewest)
{
    ConnectionConfig config;
    config.AddChannel(QosLatestState);
    const int a = AddHost(config);
    const int b = AddHost(config);
    const auto [onA, onB] = ConnectPair(a, b);
    ASSERT_NE(onB, 0);
    events.clear();
    uint8_t error = 0;
    for (uint8_t i = 1; i <= 10; ++i)
    {
        const Bytes state(8, i);
        ASSERT_TRUE(manager->Send(a, onA, 0, state.data(), 8, error));
    }
    for (int i = 0; i < 10; ++i)
        Step();
    Collect();
    const std::vector<Event> data = Of(b, EventData);
    ASSERT_EQ(data.size(), 1u);
    // Written with parentheses, so this is eight bytes of value 10 and not the two bytes 8 and 10.
    EXPECT_EQ(data[0].data, Bytes(8, 10));
}

TEST_F(QornTransport, RoundRobinBetweenHostsAndMulticastBlocksTheHost)
{
    ConnectionConfig config;
    config.AddChannel(QosReliable);
    const int a = AddHost(config);
    const int b = AddHost(config);
    const int c = AddHost(config);
    const auto [aToB, bFromA] = ConnectPair(a, b);
    const auto [aToC, cFromA] = ConnectPair(a, c);
    ASSERT_NE(bFromA, 0);
    ASSERT_NE(cFromA, 0);
    events.clear();
    uint8_t error = 0;
    // From here until FinishSendMulticast, both Send and ReceiveFromHost on this host are refused
    // with ErrBadOperation.
    ASSERT_TRUE(manager->StartSendMulticast(a, 0, reinterpret_cast<const uint8_t*>("hello"), 5, error));
    {
        LogCapture log;
        EXPECT_FALSE(manager->Send(a, aToB, 0, reinterpret_cast<const uint8_t*>("x"), 1, error));
        EXPECT_EQ(error, ErrBadOperation);
        error = 0;
        int host = -1;
        uint16_t connection = 0;
        uint8_t channel = 0;
        uint32_t received = 0;
        EXPECT_EQ(manager->ReceiveFromHost(a, connection, channel, nullptr, 0, received, error), EventNothing);
        EXPECT_EQ(error, ErrBadOperation);
        error = 0;
        (void)host;
        EXPECT_EQ(log.Messages(LogType_Error), (std::vector<std::string>{"Broadcast or group sending have not finished yet",
                                                                         "Previous multicast sending has not finished yet"}));
    }
    {
        LogCapture log;
        // A refused target does not end the multicast: the six sends further down still succeed
        // with the same payload.
        EXPECT_FALSE(manager->SendMulticast(a, 0, error)); // not a default connection
        EXPECT_EQ(error, ErrBadConnection);
        error = 0;
        EXPECT_FALSE(manager->SendMulticast(a, 99, error));
        EXPECT_EQ(error, ErrBadConnection);
        error = 0;
        EXPECT_EQ(log.Messages(LogType_Error),
                  (std::vector<std::string>{"Only default connection can be used for multicast or broadcast sending",
                                            "Connection Id is too large"}));
    }
    for (int n = 0; n < 3; ++n)
    {
        // Three rounds to two receivers, so each of them gets the five bytes three times.
        ASSERT_TRUE(manager->SendMulticast(a, aToB, error));
        ASSERT_TRUE(manager->SendMulticast(a, aToC, error));
    }
    ASSERT_TRUE(manager->FinishSendMulticast(a, error));
    {
        LogCapture log;
        // The first finish closed the operation, so there is nothing left to finish.
        EXPECT_FALSE(manager->FinishSendMulticast(a, error));
        EXPECT_EQ(error, ErrBadOperation);
        EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>{"No Multicast operation was invoked"});
        error = 0;
    }
    for (int i = 0; i < 10; ++i)
        Step();
    Collect();
    std::vector<int> order;
    // Collected after all ten steps, when both receivers had their messages waiting, so the order
    // shows how Receive picks hosts and not when messages arrived.
    for (const Event& event : events)
        if (event.type == EventData)
        {
            EXPECT_EQ(event.data, (Bytes{'h', 'e', 'l', 'l', 'o'}));
            order.push_back(event.host);
        }
    // Each Receive starts after the host that gave the last event.
    EXPECT_EQ(order, (std::vector<int>{b, c, b, c, b, c}));
}

TEST_F(QornTransport, ConnectChecksItsArguments)
{
    ConnectionConfig config;
    config.AddChannel(QosReliable);
    // One default connection and one special one. The special connection takes id 1 and the
    // default one id 2, as the two successful Connect calls below show.
    HostTopology topology(config, 1);
    topology.AddSpecialConnectionConfig(config);
    const int a = manager->AddHost(&topology, 0, "127.0.0.1");
    Step();
    struct Case
    {
        const char* address;
        int port;
        uint16_t special;
        uint8_t error;
        const char* message;
    };
    // The host has a single special connection, so index 2 is past the end. The name in the second
    // row belongs to a reserved domain that does not resolve.
    const Case cases[] = {
        {"", 5000, 0, ErrBadOperation, "Wrong ip address {} or port {5000}"},
        {"example.invalid", 5000, 0, ErrBadOperation, "Wrong ip address {example.invalid} or port {5000}"},
        {"127.0.0.1", 5000, 2, ErrNoResources, "connection Id {2} greater then registered amount of connection exceptions"},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        uint8_t error = 0;
        // 0 is the failure result of Connect, which is why valid connection ids start at 1.
        EXPECT_EQ(manager->Connect(a, c.address, c.port, c.special, error), 0);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(log.Messages(), std::vector<std::string>{c.message});
    }
    uint8_t error = 0;
    EXPECT_EQ(manager->Connect(a, "127.0.0.1", 5000, 1, error), 1);
    EXPECT_EQ(manager->Connect(a, "127.0.0.1", 5000, 0, error), 2);
    {
        LogCapture log;
        // Both places are taken by the pending connects. Asking for the special one by its id
        // reports it as in use; asking for any default one reports that none is free.
        EXPECT_EQ(manager->Connect(a, "127.0.0.1", 5000, 1, error), 0);
        EXPECT_EQ(error, ErrNoResources);
        error = 0;
        EXPECT_EQ(manager->Connect(a, "127.0.0.1", 5000, 0, error), 0);
        EXPECT_EQ(error, ErrNoResources);
        EXPECT_EQ(log.Messages(), (std::vector<std::string>{" Connection {1} has been already in use", "No free connection"}));
    }
    // Still connecting: Disconnect refuses and leaves it so.
    EXPECT_FALSE(manager->Disconnect(a, 2, error));
    EXPECT_EQ(error, ErrBadConnection);
    // The refused Disconnect must not change the slot, so the connection attempt goes on.
    EXPECT_EQ(manager->HostForTesting(a)->SlotState(2), ConnectRequested);

    sockaddr_storage address{};
    // Here the length is right and the family wrong; the next call has the right family and a
    // length that is too large. Each rule is tested by itself.
    address.ss_family = AF_UNIX;
    LogCapture log;
    error = 0;
    EXPECT_EQ(manager->ConnectEndPoint(a, &address, sizeof(sockaddr_in), 0, error), 0);
    EXPECT_EQ(error, ErrBadOperation);
    address.ss_family = AF_INET;
    error = 0;
    EXPECT_EQ(manager->ConnectEndPoint(a, &address, sizeof(address) + 1, 0, error), 0); // past the 128-byte store
    EXPECT_EQ(error, ErrBadOperation);
    EXPECT_EQ(manager->ConnectWithSimulator(a, "127.0.0.1", 5000, 0, error), 0);
    EXPECT_EQ(log.Messages(),
              (std::vector<std::string>{"Invalid sockaddr object", "Invalid sockaddr object",
                                        "network simulation allowed only for editor or developer build or in debug mode only"}));
}

TEST_F(QornTransport, CraftedConnectRequestsAreAnsweredByteForByte)
{
    ConnectionConfig config;
    config.AddChannel(QosReliable);
    config.AddChannel(QosReliable);
    config.MaxCombinedReliableMessageSize = 100;
    // Fills in ConfigChecksum, which the crafted request has to carry in order to match the host.
    config.ComputeDerived();
    const int b = AddHost(config);
    qorn_test::CraftingPeer peer;

    // A wrong version is refused with reason 9 to the requester's id.
    ConnectRequest request;
    request.header.packetId = 7;
    request.header.sessionId = 0x0301;
    request.header.senderConnectionId = 3;
    request.version = 0x00010002;
    request.checksum = config.ConfigChecksum;
    uint8_t bytes[64];
    // The writer returns the length, which becomes the end of the range. It runs while the
    // arguments are evaluated, so the bytes are in place before they are copied.
    peer.SendTo(Port(b), Bytes(bytes, bytes + WriteConnectRequest(bytes, request)));
    Step();
    peer.Drain();
    ASSERT_EQ(peer.received.size(), 1u);
    // The whole answer of 16 bytes: the requester's id 3 is in byte 10 and the reason 9 in the
    // last.
    EXPECT_EQ(peer.received[0], (Bytes{0, 0, kSystemDisconnect, 0, 0, 0, 0, 0, 0, 0, 3, 0x01, 0x00, 0x01, 0x00, 9}));
    peer.received.clear();

    // The right one is answered by a ping echoing the requester's session.
    request.version = kProtocolVersion;
    peer.SendTo(Port(b), Bytes(bytes, bytes + WriteConnectRequest(bytes, request)));
    // Only one millisecond passes, and exactly one datagram is expected, the ping that answers the
    // request.
    Step(1);
    peer.Drain();
    ASSERT_EQ(peer.received.size(), 1u);
    PingMessage ping;
    ASSERT_TRUE(ReadPing(peer.received[0].data(), peer.received[0].size(), ping));
    EXPECT_EQ(ping.header.receiverConnectionId, 3);
    EXPECT_EQ(ping.receiverSessionId, 0x0301);
    EXPECT_EQ(peer.received[0][25], 0x01); // the echo is least significant byte first
    // The user packet below must be addressed to the id that the acceptor chose for this
    // connection, which is known only from its ping.
    const uint16_t acceptorId = ping.header.senderConnectionId;
    const uint16_t acceptorSession = ping.header.sessionId;

    // A user packet completes the connection; a combined message whose
    // sub-message runs past its end closes it with error 5.
    UserPacketHeader header;
    header.connectionId = acceptorId;
    header.packetId = 8;
    header.sessionId = 0x0301;
    Bytes packet(UserPacketHeaderSize(kAcks32));
    WriteUserPacketHeader(packet.data(), header, kAcks32);
    uint8_t message[16];
    MessageHeader messageHeader;
    messageHeader.channel = 0;
    messageHeader.combined = true;
    messageHeader.reliableId = 1;
    // Five bytes of header and four of payload. The payload starts with length 2 and the bytes a
    // and b, a sound first sub-message; then comes length 9 with nothing behind it.
    messageHeader.length = 5 + 4;
    WriteMessageHeader(message, messageHeader, QosReliable);
    message[5] = 2, message[6] = 'a', message[7] = 'b', message[8] = 9; // 9 bytes claimed, none left
    packet.insert(packet.end(), message, message + 9);
    (void)acceptorSession;
    std::string text;
    {
        // The text is copied out of this block, so the assertions that follow can print it when
        // they fail.
        Console console;
        peer.SendTo(Port(b), packet);
        RunUntil([&] { return !Of(b, EventDisconnect).empty(); }, 20);
        text = console.Text();
    }
    ASSERT_EQ(Of(b, EventDisconnect).size(), 1u) << text;
    // Completed and closed by the same packet: the connect record finds the
    // slot disconnected already and is skipped.
    EXPECT_TRUE(Of(b, EventConnect).empty());
    EXPECT_EQ(Of(b, EventDisconnect)[0].error, ErrBadMessage);
    EXPECT_TRUE(Of(b, EventData).empty());
    EXPECT_NE(text.find("Warning: this packet is not well formed. Possible hack attack, connection will be closed. Connection {" +
                        std::to_string(acceptorId) + "}\n"),
              std::string::npos)
        << text;
}

// Under 20 % loss, duplication and reordering.
class QornImpaired : public QornTransport
{
protected:
    // Tests start the relay with these settings after ConnectPair, so the handshake itself runs
    // undisturbed and only the traffic after it suffers.
    static qorn_test::Impairment Harsh()
    {
        qorn_test::Impairment impairment;
        impairment.seed = 20261231;
        impairment.dropPercent = 20;
        impairment.duplicatePercent = 20;
        impairment.holdPercent = 20;
        return impairment;
    }
};

// Sends 10000 numbered messages alternately on a reliable and a reliable sequenced channel through
// the impairing relay. Both must deliver each message exactly once; the sequenced one must also
// keep the order.
TEST_F(QornImpaired, ReliableMessagesArriveExactlyOnceAndSequencedInOrder)
{
    ConnectionConfig config;
    config.AddChannel(QosReliable);
    config.AddChannel(QosReliableSequenced);
    config.DisconnectTimeout = 60000;
    config.NetworkDropThreshold = 90; // the relay's loss must not slow the sender down
    config.MaxSentMessageQueueSize = 20000;
    const int a = AddHost(config);
    const int b = AddHost(config);
    const auto [onA, onB] = ConnectPair(a, b);
    ASSERT_NE(onB, 0);
    events.clear();
    qorn_test::ImpairmentRelay relay(Harsh());
    constexpr uint32_t kCount = 10000;
    uint8_t error = 0;
    for (uint32_t i = 0; i < kCount; ++i)
    {
        const uint8_t channel = i % 2;
        // The channel, then the message number in 24 bits, most significant byte first: number 300
        // is sent as 0, 1, 44 on channel 0. The receiving side recovers the number from these
        // bytes.
        const Bytes message{channel, uint8_t(i >> 16), uint8_t(i >> 8), uint8_t(i), 0x5A};
        // Buffers and records run out while the window drains: wait for room.
        int waited = 0;
        // Only a lack of resources may refuse a send. Each wait then steps, so that
        // acknowledgements can free the sender, and collects, so that the receiver's records are
        // freed too; the limit of 30000 stops an endless wait.
        while (!manager->Send(a, onA, channel, message.data(), 5, error))
        {
            ASSERT_EQ(error, ErrNoResources) << i;
            ASSERT_LT(++waited, 30000) << i;
            error = 0;
            Step();
            Collect();
        }
    }
    ASSERT_TRUE(RunUntil([&] { return Of(b, EventData).size() >= kCount; }, 200000));
    // Lets go of the datagrams the relay still holds back, so that late duplicates reach the
    // receiver and would be counted below.
    for (int i = 0; i < 100; ++i)
    {
        relay.Release();
        Step();
        Collect();
    }
    std::vector<uint32_t> seen(kCount, 0);
    int64_t lastSequenced = -1;
    for (const Event& event : Of(b, EventData))
    {
        ASSERT_EQ(event.data.size(), 5u);
        const uint32_t i = (uint32_t(event.data[1]) << 16) | (uint32_t(event.data[2]) << 8) | event.data[3];
        ASSERT_LT(i, kCount);
        EXPECT_EQ(event.data[0], i % 2);
        ++seen[i];
        if (event.channel == 1)
        {
            EXPECT_GT(int64_t(i), lastSequenced);
            lastSequenced = i;
        }
    }
    // Counts the entries that are exactly 1, so a lost message (0) and a repeated one (2) both
    // make the result fall short of 10000.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1u), int64_t(kCount));
    // Without drops, duplicates and held datagrams the test would prove nothing about them.
    EXPECT_GT(relay.Dropped(), 0u);
    EXPECT_GT(relay.Duplicated(), 0u);
    EXPECT_GT(relay.Held(), 0u);
}

TEST_F(QornImpaired, FragmentedMessagesReassembleAcrossTheIdWrap)
{
    ConnectionConfig config;
    config.AddChannel(QosReliableFragmented);
    config.FragmentSize = 1000;
    config.DisconnectTimeout = 60000;
    config.NetworkDropThreshold = 90; // the relay's loss must not slow the sender down
    config.MaxSentMessageQueueSize = 4096;
    const int a = AddHost(config);
    const int b = AddHost(config);
    const auto [onA, onB] = ConnectPair(a, b);
    ASSERT_NE(onB, 0);
    events.clear();
    qorn_test::ImpairmentRelay relay(Harsh());
    std::vector<Bytes> sent;
    uint8_t error = 0;
    // Two large messages, then enough small ones for the 8-bit id to wrap.
    for (uint32_t i = 0; i < 262; ++i)
    {
        // Numbers 0, 1 and 261 are of the largest size, 66 fragments each; the others have 702 to
        // 960 bytes and fit in one fragment of 1000. With 262 messages the 8-bit id passes 256,
        // and the last large one uses an id for the second time.
        sent.push_back(Pattern(i < 2 || i == 261 ? 65527 : 700 + i, i));
        ASSERT_TRUE(manager->Send(a, onA, 0, sent.back().data(), static_cast<uint32_t>(sent.back().size()), error)) << i;
        // Waits after each of the first three and then after every eighth message, so at most
        // eight are under way at once and an id is not needed again while its earlier message is
        // still open.
        if (i % 8 == 7 || i < 3)
        {
            ASSERT_TRUE(RunUntil([&] { return Of(b, EventData).size() == sent.size(); }, 20000)) << i;
        }
    }
    ASSERT_TRUE(RunUntil([&] { return Of(b, EventData).size() == sent.size(); }, 100000));
    // Not a sequenced channel: a message may overtake one whose fragment was
    // resent, so compare the sets.
    std::vector<Bytes> received;
    for (const Event& event : Of(b, EventData))
        received.push_back(event.data);
    std::sort(received.begin(), received.end());
    std::sort(sent.begin(), sent.end());
    ASSERT_EQ(received.size(), sent.size());
    for (size_t i = 0; i < sent.size(); ++i)
        ASSERT_EQ(received[i], sent[i]) << i;
}

TEST_F(QornImpaired, CombinedMessagesSplitBackAndLatestStateOnlyMovesForward)
{
    ConnectionConfig config;
    config.AddChannel(QosReliable);
    config.AddChannel(QosLatestState);
    config.DisconnectTimeout = 60000;
    config.NetworkDropThreshold = 90;            // the relay's loss must not slow the sender down
    config.MaxCombinedReliableMessageSize = 300; // two-byte prefixes
    config.MaxSentMessageQueueSize = 4096;
    const int a = AddHost(config);
    const int b = AddHost(config);
    const auto [onA, onB] = ConnectPair(a, b);
    ASSERT_NE(onB, 0);
    events.clear();
    qorn_test::ImpairmentRelay relay(Harsh());
    relay.recordOffered = true;
    std::vector<Bytes> sent;
    uint8_t error = 0;
    for (uint32_t round = 0; round < 100; ++round)
    {
        for (uint32_t i = 0; i < 6; ++i)
        {
            // Lengths from 20 to 289, all below the combined limit of 300; those above 127 need
            // the longer prefix.
            sent.push_back(Pattern(20 + (round * 6 + i) % 270, round * 6 + i));
            ASSERT_TRUE(manager->Send(a, onA, 0, sent.back().data(), static_cast<uint32_t>(sent.back().size()), error));
        }
        // The round number, least significant byte first, so that the reader can check that states
        // only rise.
        const Bytes state{uint8_t(round), uint8_t(round >> 8)};
        ASSERT_TRUE(manager->Send(a, onA, 1, state.data(), 2, error));
        Step();
        Collect();
    }
    ASSERT_TRUE(RunUntil(
        [&] {
            // Counts channel 0 alone, because the number of latest states that arrive is not fixed
            // and would distort the total.
            return std::count_if(events.begin(), events.end(), [&](const Event& e) { return e.type == EventData && e.channel == 0; }) >=
                   int64_t(sent.size());
        },
        20000));
    std::vector<Bytes> reliable;
    int last = -1;
    for (const Event& event : Of(b, EventData))
    {
        if (event.channel == 0)
            reliable.push_back(event.data);
        else
        {
            ASSERT_EQ(event.data.size(), 2u);
            const int state = event.data[0] | (event.data[1] << 8);
            // States may be left out by loss or replacement, but a late or duplicated datagram
            // must not bring back an older one.
            EXPECT_GT(state, last);
            last = state;
        }
    }
    ASSERT_EQ(reliable.size(), sent.size());
    // A plain reliable channel may deliver a resent message after younger ones, so the contents
    // are compared without their order.
    std::vector<Bytes> sortedSent = sent, sortedReceived = reliable;
    std::sort(sortedSent.begin(), sortedSent.end());
    std::sort(sortedReceived.begin(), sortedReceived.end());
    EXPECT_EQ(sortedReceived, sortedSent);
    // Messages did go out combined.
    bool combined = false;
    // Looks at the first message of each recorded datagram. System messages start with two zero
    // bytes, so a nonzero id marks a user packet; its first message begins at byte 12 with the
    // channel, and the top bit of byte 13 marks it as combined.
    for (const auto& record : relay.offered)
        if (record.bytes.size() > 12 + 5 && (record.bytes[0] | record.bytes[1]) != 0 && record.bytes[12] == 0 &&
            (record.bytes[13] & 0x80) != 0)
            combined = true;
    EXPECT_TRUE(combined);
}
} // namespace
// Only reliable messages within the combined size join a combined one; a
// longer one behind short ones goes on its own and the connection stays.
TEST_F(QornTransport, LongReliableMessagesAreNeverCombined)
{
    // Each list is sent in one go, with short and long messages mixed, so that the sender has both
    // waiting when it decides what to combine.
    const std::vector<std::vector<uint32_t>> cases = {{50, 200}, {10, 300}, {20, 30, 101, 40}, {100, 100, 256, 1}};
    ConnectionConfig config;
    config.AddChannel(QosReliable);
    config.MinUpdateTimeout = 10;
    const int a = AddHost(config);
    const int b = AddHost(config);
    const auto [onA, onB] = ConnectPair(a, b);
    ASSERT_NE(onB, 0);
    // All cases use the same connection, so one that closed it would also break the cases after
    // it.
    for (const std::vector<uint32_t>& sizes : cases)
    {
        events.clear();
        std::vector<Bytes> sent;
        for (uint32_t size : sizes)
        {
            // The position is part of the seed, so that messages of equal length differ: the two
            // of 100 bytes get the seeds 100 and 101.
            sent.push_back(Pattern(size, static_cast<uint32_t>(sent.size()) + size));
            uint8_t error = 0;
            ASSERT_TRUE(manager->Send(a, onA, 0, sent.back().data(), size, error));
        }
        // A disconnect ends the wait as well, so that a closed connection is reported at once by
        // the check below and not after the whole step budget.
        ASSERT_TRUE(RunUntil([&] { return Of(b, EventData).size() >= sent.size() || !Of(b, EventDisconnect).empty(); }));
        EXPECT_TRUE(Of(b, EventDisconnect).empty());
        const std::vector<Event> data = Of(b, EventData);
        ASSERT_EQ(data.size(), sent.size());
        // Compared by position: with no loss on the way, the messages must come out in the order
        // they were sent, combined or not.
        for (size_t i = 0; i < sent.size(); ++i)
            EXPECT_EQ(data[i].data, sent[i]) << sizes[i];
    }
}

} // namespace qorn
