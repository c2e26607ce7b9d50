#pragma once
// One UDP host of the transport: its connection slots (the states both
// threads hand over), the network thread's connections with their channels,
// windows and timers, and the main thread's operations on the host (send,
// connect, disconnect, multicast, taking received messages).
// Threads: the Net* members run on the network thread only and touch the
// socket; the others run on the main thread. They meet only in the slot
// states, the per-connection outgoing queues, the received queue, the
// latest-state slots and buffer reference counts; there is no lock.
// Errors: main-thread calls answer an error byte and log through
// DebugStringToFile; the network thread prints console lines and closes
// the connection at fault, never the host.
#include "Runtime/Network/Qorn/QornBuffers.h"
#include "Runtime/Network/Qorn/QornConfig.h"
#include "Runtime/Network/Qorn/QornConnection.h"
#include "Runtime/Network/Qorn/QornReliability.h"
#include "Runtime/Network/Qorn/QornWire.h"
#include "Runtime/Network/Sockets.h"

#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace qorn
{
// The transport's millisecond clock; tests replace it (null restores).
using QornClock = QornTime (*)();
QornTime GetQornTime();
void SetQornClockForTesting(QornClock clock);

// Where a datagram goes; tests replace the socket send to drop, hold or
// reorder datagrams (null restores).
using QornDatagramSink = bool (*)(void* context, DatagramSocket& socket, const uint8_t* data, size_t size, const sockaddr* address,
                                  socklen_t addressLength);
void SetQornDatagramSinkForTesting(QornDatagramSink sink, void* context);

// Messages of one received datagram that share one record at most.
inline constexpr uint32_t kDatagramTableEntries = 64;

struct MessageBuses
{
    MessageBuses(uint16_t maxPacketSize, uint16_t receivedBudget, uint16_t sentBudget)
        // Received blocks hold MaxPacketSize bytes of data behind their
        // header, so any datagram a peer may send arrives whole, and the
        // table of its messages that one record hands over.
        : received("ReceivedMessagesBus", maxPacketSize + static_cast<uint32_t>(kPacketBufferHeaderSize), receivedBudget,
                   kDatagramTableEntries)
        , sent("SentMessagesBus", maxPacketSize, sentBudget)
        , packets("SentPacketBus", maxPacketSize, sentBudget)
    {
    }
    ~MessageBuses()
    {
        received.GiveBack(receiving);
        packets.GiveBack(building);
    }
    MessageBus received;
    MessageBus sent;
    MessageBus packets;
    // Free received blocks of the thread that reads the sockets, the
    // received bus's one taker (TakeAsTaker): most reads find nothing, and
    // their blocks go back here rather than through the shared list.
    LocalFreeList receiving;
    // Free packet blocks of the thread that builds and sends packets (the
    // same thread), the packet bus's one taker.
    LocalFreeList building;
};

// A host's registration at a relay server.
enum RelayHostStateValue : uint32_t
{
    RelayHostIdle = 1,
    RelayHostLeaving = 2,
    RelayHostEnded = 3, // the disconnect event is pending
    RelayHostRegistering = 4,
    RelayHostRegistered = 8, // the connect event is pending
    RelayHostActive = 12,
};

// A connection's path through a relay.
enum RelayConnectionState : uint8_t
{
    RelayNone = 1,
    RelayAsking = 4,
    RelayEstablished = 12,
};

enum HostState : uint32_t
{
    HostWaiting = 0,
    HostAddRequested = 1,
    HostRemoveRequested = 2,
    HostActive = 3,
};

struct TransportCounters
{
    std::atomic<uint32_t> received{0};
    std::atomic<uint32_t> sent{0};
};

class TransportHost
{
public:
    // The topology is copied for the host; the socket is opened by Open.
    TransportHost(const HostTopology& topology, MessageBuses& buses, TransportCounters& counters, uint32_t stamp, QornTime now);
    ~TransportHost();
    TransportHost(const TransportHost&) = delete;
    TransportHost& operator=(const TransportHost&) = delete;

    // Opens the socket on port and ip (any when null); false when it cannot.
    bool Open(const char* ip, uint16_t port);
    int LocalPort() const;
    const HostTopology& Topology() const { return m_Topology; }
    const HostDerivedValues& Derived() const { return m_Derived; }
    uint32_t ConnectionCount() const { return m_Derived.connectionCount; }
    int SocketHandle() const { return m_Socket ? m_Socket->GetHandle() : -1; }

    std::atomic<uint32_t> hostState{HostWaiting};
    bool removed = false;

    // Main thread.
    uint16_t Connect(const char* address, int port, uint16_t specialId, uint8_t& error);
    uint16_t ConnectEndPoint(const void* address, size_t length, uint16_t specialId, uint8_t& error);
    bool Disconnect(uint16_t connectionId, uint8_t& error);
    bool Send(uint16_t connectionId, uint8_t channelId, const uint8_t* data, uint32_t size, uint8_t& error);
    bool StartSendMulticast(uint8_t channelId, const uint8_t* data, uint32_t size, uint8_t& error);
    bool SendMulticast(uint16_t connectionId, uint8_t& error);
    bool FinishSendMulticast(uint8_t& error);
    bool MulticastInProgress() const { return !m_Multicast.empty(); }
    // The next event of this host; EventNothing when none.
    TransportEventType Poll(uint16_t& connectionId, uint8_t& channelId, uint8_t* buffer, uint32_t size, uint32_t& received, uint8_t& error)
    {
        // Most polls of a host find nothing: answered here, without the call.
        if (error == ErrOk && m_Current == nullptr && m_Broadcast == nullptr && m_Multicast.empty() && m_Received->Empty())
        {
            received = 0;
            return EventNothing;
        }
        return PollNext(connectionId, channelId, buffer, size, received, error);
    }
    uint32_t SlotState(uint16_t connectionId) const;
    // Connection statistics (state 12 only, else error 2).
    uint32_t GetCurrentRtt(uint16_t connectionId, uint8_t& error) const;
    uint32_t GetRemoteDelay(uint16_t connectionId, uint32_t peerTime, uint8_t& error) const;
    uint32_t GetLostPacketCount(uint16_t connectionId, uint8_t& error) const;
    uint32_t GetOutgoingPacketRate(uint16_t connectionId, uint8_t& error) const;
    uint32_t GetIncomingPacketRate(uint16_t connectionId, uint8_t& error) const;

    // Relay (main thread).
    void ConnectAsNetworkHost(const char* relayAddress, int port, uint64_t networkId, uint64_t sourceId, uint16_t nodeId, uint8_t& error);
    void DisconnectNetworkHost(uint8_t& error);
    TransportEventType ReceiveRelayEvent(uint8_t& error);
    uint16_t ConnectToNetworkPeer(const char* relayAddress, int port, uint16_t specialId, uint16_t peerSlot, uint64_t networkId,
                                  uint64_t sourceId, uint16_t nodeId, uint32_t bytesPerSecond, float bucketSizeFactor, uint8_t& error);
    // Discovery (main thread). Credentials are read by the network thread
    // when an announcement arrives.
    void SetBroadcastCredentials(uint32_t key, uint32_t version, uint32_t subversion);
    // The sender's numeric address and port of the announcement the last
    // poll returned; false without one.
    bool GetBroadcastSender(VelkaStr& address, int& port) const;
    // Its payload; false without one.
    bool GetBroadcastPayload(const uint8_t*& data, uint32_t& size) const;

    uint32_t RelayState() const { return m_Relay.state.load(std::memory_order_seq_cst); }
    uint16_t RelayNodeForTesting() const { return m_Relay.assignedNode; }
    // The peer address and relay slot of a connection (state 12 only, else
    // error 2); the address text is numeric.
    VelkaStr GetConnectionInfo(uint16_t connectionId, int& port, uint64_t& networkId, uint16_t& peerSlot, uint8_t& error) const;

    // Network thread.
    // Reads datagrams while budget lasts; answers the datagrams taken.
    uint32_t NetReceiveStep(uint32_t budget);
    // Dispatches one datagram as the receive step does (the fuzzer's way in).
    void NetDispatch(PacketBuffer* packet, QornTime now);
    // Handles the connect requests, disconnects and pings dispatched since
    // the last call, in that order.
    void NetProcessQueued(QornTime now);
    void NetUpdate(QornTime now);
    void NetClose();
    // Per-connection values the tests and the fuzzer look at.
    uint32_t NetSendInterval(uint16_t connectionId) const;
    uint32_t NetReducedPingsLeft(uint16_t connectionId) const;

private:
    struct NetChannel
    {
        uint8_t qos = 0;
        uint8_t flags = 0;
        uint8_t header = 3;
        uint8_t sendSequence = 0;
        uint8_t receiveSequence = 0;
        bool receivedAny = false;
        std::unique_ptr<ReorderBuffer<TransportEvent*>> reorder;
    };
    struct MainChannel
    {
        uint8_t flags = 0; // of the channel's quality of service, for each message read
        uint8_t fragmentSendId = 1;
        FragmentReassembly reassembly;
        // Reliable fragmented channels: fragments of a later message may come
        // before a resent one of an earlier message, so each message in
        // progress keeps its own reassembly.
        std::vector<std::pair<uint8_t, std::unique_ptr<FragmentReassembly>>> inProgress;
    };
    struct Slot
    {
        std::atomic<uint32_t> state{SlotFree};
        std::atomic<uint8_t> error{0};
        const ConnectionConfig* config = nullptr;
        std::unique_ptr<SpscQueue<TransportEvent>> outgoing;
        // Latest-state slots, one per channel (sending, then receiving side).
        std::unique_ptr<LatestStateSlot<TransportEvent>[]> sendLatest;
        std::unique_ptr<LatestStateSlot<TransportEvent>[]> receiveLatest;
        std::vector<MainChannel> main;
        // Written by the main thread in state 0 only.
        sockaddr_storage address{};
        socklen_t addressLength = 0;
        struct RelayRequest
        {
            bool relayed = false;
            uint64_t networkId = 0, sourceId = 0;
            uint16_t nodeId = 0, peerSlot = 0;
            uint32_t bytesPerSecond = 0, bucketCapacity = 0;
        } relay;
    };
    struct RelayHost
    {
        std::atomic<uint32_t> state{RelayHostIdle};
        // Written by the main thread while idle, read by the network thread after.
        uint64_t networkId = 0, sourceId = 0;
        uint16_t nodeId = 0;
        sockaddr_storage address{};
        socklen_t addressLength = 0;
        uint8_t attemptsLeft = 0;
        QornTime lastSent = 0;
        uint16_t assignedNode = 0; // network thread
    };
    enum class TimerList : uint8_t
    {
        None,
        Connect,
        Ping,
    };
    struct Connection
    {
        uint16_t id = 0;
        const ConnectionConfig* config = nullptr;
        std::vector<NetChannel> channels;
        uint32_t headerSize = 6;
        uint32_t overhead = 14;
        uint16_t remoteId = 0;
        uint16_t remoteSession = 0;
        uint16_t ownSession = 0;
        uint16_t packetId = 0;
        DuplicateWindow duplicates;
        uint8_t attemptsLeft = 0;
        QornTime lastReceive = 0;
        RoundTrip rtt;
        QornTime peerClock = 0;
        QornTime peerClockArrival = 0;
        uint32_t sendInterval = 10;
        QornTime nextSend = 0;
        uint32_t reducedPingsLeft = 32;
        uint32_t bytesReceived = 0;
        uint32_t bytesDropped = 0;
        uint32_t totalLost = 0;
        uint32_t sentThisPeriod = 0, receivedThisPeriod = 0;
        std::atomic<uint32_t> sentLastPeriod{0}, receivedLastPeriod{0};
        std::atomic<uint32_t> smoothedRtt{0};
        std::atomic<uint32_t> lostPublished{0};
        std::atomic<int32_t> clockOffset{0};
        std::atomic<bool> hasRttSample{false};
        uint8_t ownOverflow = 0, ownNetwork = 0, peerOverflow = 0, peerNetwork = 0;
        uint16_t nextReliableId = 0;
        std::unique_ptr<SendWindow> sendWindow;
        std::array<TransportEvent*, 64> inFlight{};
        std::unique_ptr<ReceiveWindow> receiveWindow;
        uint8_t ackCountdown = 0;
        QornTime lastAckTime = 0;
        PacketBuffer* packet = nullptr;
        TransportEvent* pending = nullptr;
        TimerList timer = TimerList::None;
        uint32_t timerGeneration = 0;
        bool started = false; // first connect request sent
        // Relay path; the prefix comes before the packet header once connected.
        uint8_t relayState = RelayNone;
        uint8_t relayAttemptsLeft = 0;
        uint16_t localSlot = 0, peerSlot = 0;
        uint64_t networkId = 0, sourceId = 0;
        uint16_t nodeId = 0;
        uint32_t headerOffset = 0;
        std::atomic<uint16_t> publishedPeerSlot{0};
        // Bandwidth bucket in thousandths of a byte; capacity 0 is unlimited.
        uint64_t bucketRate = 0, bucketCapacity = 0, bucketTokens = 0;
        QornTime bucketRefill = 0;
    };
    struct TimerEntry
    {
        uint16_t connectionId;
        uint16_t reliableId;
        uint32_t generation;
        TransportEvent* event;
    };
    struct WheelSlot
    {
        std::vector<TimerEntry> connects, pings, resends;
    };
    struct QueuedSystem
    {
        PacketBuffer* packet;
        QornTime arrival;
    };

    // Main thread.
    bool ClaimSlot(uint16_t specialId, uint16_t& id, uint8_t& error);
    bool QueueRecords(uint16_t connectionId, uint8_t channelId, PacketBuffer* const* buffers, const uint16_t* lengths, uint32_t count,
                      uint8_t fragmentId, uint8_t& error);
    bool TakeSendBuffers(const ConnectionConfig& config, uint8_t channelId, const uint8_t* data, uint32_t size,
                         std::vector<PacketBuffer*>& buffers, std::vector<uint16_t>& lengths, uint8_t& error, bool multicast);
    // A sent block holding a whole message behind headerSize bytes; null
    // (logged, error set) when the bus has none.
    PacketBuffer* TakeWholeBuffer(uint8_t headerSize, const uint8_t* data, uint32_t size, uint8_t& error);
    // Queues a filled record, or keeps it as its channel's latest state.
    void PushRecord(Slot& slot, uint16_t connectionId, uint8_t channelId, bool latestState, TransportEvent* event);
    void LogNoFreeRecord(uint16_t connectionId, uint8_t channelId, bool fragmented, uint8_t& error);
    TransportEventType PollNext(uint16_t& connectionId, uint8_t& channelId, uint8_t* buffer, uint32_t size, uint32_t& received,
                                uint8_t& error);
    void ReleaseCurrent();
    // Points the current message at the datagram record's next one.
    void LoadPackedMessage();
    void OnDisconnectEvent(uint16_t connectionId);

    // Network thread.
    void NetReset(Connection& c, QornTime now);
    void NetDisconnect(Connection& c, uint8_t error, QornTime now);
    void NetQueueConnectionEvent(uint16_t connectionId);
    void NetSendConnectRequest(Connection& c, QornTime now);
    void NetSendPing(Connection& c, QornTime now);
    void NetPingTimer(Connection& c, QornTime now);
    void NetCompleteConnection(Connection& c, uint16_t packetId);
    bool NetIsDuplicate(Connection& c, uint16_t packetId);
    void NetHandleConnectRequest(PacketBuffer* packet, QornTime now);
    void NetHandleDisconnect(PacketBuffer* packet, QornTime now);
    void NetHandlePing(PacketBuffer* packet, QornTime now);
    void NetHandleUserPacket(PacketBuffer* packet, QornTime now);
    bool NetSystemTarget(const SystemHeader& header, Connection*& out);
    // Queues a received record for the main thread; false when it was dropped.
    bool NetDeliver(Connection& c, TransportEvent* event);
    void NetSendTick(Connection& c, QornTime now);
    enum class AddResult
    {
        Added,
        Released,
        NoFit,
        WindowFull,
        NoTokens,
    };
    AddResult NetAddMessage(Connection& c, TransportEvent*& event, QornTime now);
    bool NetEnsurePacket(Connection& c);
    bool NetAckDue(Connection& c, QornTime now) const;
    void NetFlush(Connection& c, QornTime now);
    void NetResendExpired(const TimerEntry& entry);
    void NetAddTimer(TimerList list, Connection& c, uint32_t timeout);
    void NetAddResend(Connection& c, TransportEvent* event, uint32_t timeout);
    void NetRunWheel(QornTime now);
    // The list, given a served list's emptied buffer when it has none.
    std::vector<TimerEntry>& WithRoom(std::vector<TimerEntry>& list);
    void MarkWheelSlot(uint32_t slot) { m_WheelBusy[slot / 64] |= uint64_t(1) << (slot % 64); }
    bool NetSendDatagram(const uint8_t* data, size_t size, const sockaddr* address, socklen_t length);
    // A system message of a connection, behind the relay prefix when relayed.
    void NetSendToPeer(const Connection& c, const uint8_t* data, size_t size);
    void NetRelayUpkeep(QornTime now);
    void NetHandleRelayReply(const uint8_t* data, size_t size, QornTime now);
    void NetHandleRelayDisconnect(const uint8_t* data, size_t size);
    void NetAskRelay(Connection& c, QornTime now);
    void NetHandleBroadcast(PacketBuffer* packet);
    void NetReleaseConnectionMessages(Connection& c);
    uint32_t NetResendTimeout(const Connection& c) const;
    VelkaStr NetAddressText(const Connection& c) const;

    HostTopology m_Topology;
    HostDerivedValues m_Derived;
    MessageBuses& m_Buses;
    TransportCounters& m_Counters;
    uint32_t m_Stamp;
    // Each pool has one taking thread (the network thread for received
    // records, the main thread for sent ones), so takes count as the taker's;
    // the main thread gives read records back as the received pool's returner.
    EventPool m_ReceivedEvents;
    EventPool m_SentEvents;
    std::unique_ptr<SpscQueue<TransportEvent>> m_Received;
    std::vector<Slot> m_Slots;
    std::vector<Connection> m_Connections;
    std::unique_ptr<DatagramSocket> m_Socket;
    int m_Family = kSocketFamilyIPv4;
    RelayHost m_Relay;
    std::atomic<uint32_t> m_CredentialKey{0}, m_CredentialVersion{0}, m_CredentialSubversion{0};
    TransportEvent* m_Broadcast = nullptr; // main thread: the last announcement polled

    // Main thread.
    TransportEvent* m_Current = nullptr;
    // The datagram record being read and its message read now, which
    // m_Current then points at.
    TransportEvent* m_Packed = nullptr;
    const PackedMessage* m_PackedNext = nullptr; // of its table
    const PackedMessage* m_PackedEnd = nullptr;
    TransportEvent m_PackedMessage;
    size_t m_CurrentSubIndex = 0;                   // of the next sub-message to hand out
    FragmentReassembly* m_CurrentMessage = nullptr; // completed by the current fragment
    // The current combined record's sub-messages, split when first read.
    std::vector<SubMessage> m_CurrentSubMessages;
    bool m_CurrentSplit = false;
    std::vector<PacketBuffer*> m_Multicast;
    std::vector<uint16_t> m_MulticastLengths;
    uint8_t m_MulticastChannel = 0;
    TransportRandom m_MainRandom;
    std::vector<PacketBuffer*> m_SendBuffers;
    std::vector<uint16_t> m_SendLengths;
    std::vector<TransportEvent*> m_SendRecords;
    LocalFreeList m_MainSentBlocks, m_MainSentRecords;
    LocalFreeList m_MainReceivedHold;      // records read, on their way back
    LocalFreeList m_MainReceivedBlockHold; // their blocks, when the last reference

    // Network thread.
    TransportRandom m_Random;
    TimerWheelSlots m_WheelSlots;
    std::vector<WheelSlot> m_Wheel;
    std::vector<uint64_t> m_WheelBusy;                   // a bit per slot that may hold timers
    std::vector<std::vector<TimerEntry>> m_TimerBuffers; // emptied, for lists to fill
    std::array<uint8_t, 65536> m_Spare{};
    std::vector<QueuedSystem> m_ConnectRequests, m_Disconnects, m_Pings;
    uint32_t m_LastVisited = 0;
    std::vector<SubMessage> m_SubMessages;
    std::vector<ReceivedMessage> m_Messages;
    std::vector<uint16_t> m_Acknowledged;
    std::vector<TimerEntry> m_Due;
    ReleaseBatch m_NetReleases;
    LocalFreeList m_NetReceivedRecords;
};
} // namespace qorn
