/*
 * Runs one datagram host whose fixed table of connection slots is shared by a main thread and a
 * network thread. The main thread claims slots, queues messages and polls events; the Net methods
 * read datagrams, serve timers and build packets. A slot's atomic state is the handover between
 * them: fields are filled while the slot is reserved, and the state is stored last. Sent messages
 * travel as pooled records through the slot's outgoing queue into NetSendTick, received ones
 * through m_Received into PollNext. NetReceiveStep and NetUpdate drive the network side, and
 * PollNext completes connects and disconnects.
 */
#include "Runtime/Network/Qorn/QornHost.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/TimeSinceStartup.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>

namespace qorn
{
namespace
{
// Null means the real clock, and a null g_Sink the real socket. Both hooks are global, so they
// apply to all hosts of the process at once.
std::atomic<QornClock> g_Clock{nullptr};
std::atomic<QornDatagramSink> g_Sink{nullptr};
std::atomic<void*> g_SinkContext{nullptr};

constexpr uint32_t kMaxMessageSize = 65527;
constexpr uint32_t kUnfragmentedOverhead = 28;
// Bounds the half-assembled messages of one reliable fragmented channel; PollNext drops the one
// begun first to make room for the next.
constexpr size_t kMaxMessagesInProgress = 64;
// Bounds on the system datagrams one receive step keeps. NetDispatch drops what exceeds them, and
// NetProcessQueued empties the three lists at the end of the step.
constexpr size_t kMaxConnectRequests = 50, kMaxDisconnects = 50, kMaxPings = 200;

void LogMain(int mode, const char* format, ...) __attribute__((format(printf, 2, 3)));
void LogMain(int mode, const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    // vsnprintf cuts the text to 511 characters and the terminator, so a long address in a message
    // cannot run past the array.
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    DebugStringToFile(text, 0, __FILE__, __LINE__, mode);
}

// An unknown channel type is treated as unreliable. The constructor maps through here for both the
// main thread's flags and the network thread's channels, so the two sides agree on how a channel
// behaves.
uint8_t QosOf(uint8_t type) { return type < kQosTypeCount ? type : static_cast<uint8_t>(QosUnreliable); }

// A message to send: not empty and within the largest datagram.
bool CheckMessageSize(uint32_t size, uint8_t& error)
{
    if (size > kMaxMessageSize)
    {
        LogMain(kError, "Max message size cannot be greater than %d", static_cast<int>(kMaxMessageSize));
        error = ErrMessageTooLong;
        return false;
    }
    if (size == 0)
    {
        LogMain(kError, "Cannot send message of 0 bytes length");
        error = ErrBadMessage;
        return false;
    }
    return true;
}

// The statistics answer only for a connected slot.
bool IsConnected(uint32_t state, uint8_t& error)
{
    if (state == Connected)
        return true;
    error = ErrBadConnection;
    return false;
}

// Most significant byte first: 0x01 0x2C reads as 300. The caller must know that two bytes are
// there.
uint16_t ReadBE16(const uint8_t* in) { return static_cast<uint16_t>((in[0] << 8) | in[1]); }

// Stores the value whatever the state was before. Where the two threads may want the same slot,
// ClaimFree decides instead.
void SetState(std::atomic<uint32_t>& state, uint32_t value)
{
    state.store(value, std::memory_order_seq_cst);
    std::atomic_thread_fence(std::memory_order_seq_cst);
}

// Both threads claim slots, the main thread for outgoing connections and the network thread for
// incoming requests. The compare-exchange lets one of them win; SlotReserved then keeps the other
// away while the winner fills in address and relay fields.
bool ClaimFree(std::atomic<uint32_t>& state)
{
    uint32_t expected = SlotFree;
    return state.compare_exchange_strong(expected, SlotReserved, std::memory_order_seq_cst);
}

// The IP header's share of a datagram: 40 bytes for IPv6, 20 for IPv4 without options. A family
// other than IPv6 counts as IPv4.
uint32_t AddressOverhead(const sockaddr_storage& address) { return address.ss_family == AF_INET6 ? 40 : 20; }
} // namespace

QornTime GetQornTime()
{
    if (QornClock clock = g_Clock.load(std::memory_order_acquire))
        return clock();
    // The step through 64 bits matters: converting a double too large for 32 bits straight to
    // uint32_t is undefined, while cutting a 64-bit integer wraps. After 4294967.5 seconds the
    // count is 4294967500 ms and the clock reads 204, which IsAfter still orders correctly against
    // recent values.
    return static_cast<QornTime>(static_cast<uint64_t>(GetTimeSinceStartup() * 1000.0));
}

void SetQornClockForTesting(QornClock clock) { g_Clock.store(clock, std::memory_order_release); }

void SetQornDatagramSinkForTesting(QornDatagramSink sink, void* context)
{
    // The context goes first: a thread that loads the new sink with acquire then also sees the
    // context stored before it.
    g_SinkContext.store(context, std::memory_order_release);
    g_Sink.store(sink, std::memory_order_release);
}

// Everything is sized once from the host's own copy of the topology, and the slots keep pointers
// into that copy, so m_Topology must not be replaced or have its special configurations resized
// while the host lives. Id 0 gets no queues or channels: it means no connection to callers, and
// marks announcements among the received records.
TransportHost::TransportHost(const HostTopology& topology, MessageBuses& buses, TransportCounters& counters, uint32_t stamp, QornTime now)
    : m_Topology(topology.CopyForHost())
    , m_Derived(DeriveHostValues(m_Topology))
    , m_Buses(buses)
    , m_Counters(counters)
    , m_Stamp(stamp)
    , m_ReceivedEvents("ReceivedEventBus", m_Topology.ReceivedMessagePoolSize)
    , m_SentEvents("SentEventBus", m_Topology.SentMessagePoolSize)
    , m_MainRandom(stamp ^ 0x5bd1e995u)
    , m_Random(stamp)
    , m_WheelSlots(m_Derived.smallestMinUpdateTimeout, m_Derived.largestMaxTimeout, now)
{
    const uint32_t count = m_Derived.connectionCount;
    // Room for every pooled record and two connection events per connection,
    // so connection events are never refused.
    m_Received = std::make_unique<SpscQueue<TransportEvent>>(m_Topology.ReceivedMessagePoolSize + 2 * count + 16);
    // Slots and connections hold atomics, which can be neither copied nor moved, so both vectors
    // get their final size here and cannot grow later.
    m_Slots = std::vector<Slot>(count);
    m_Connections = std::vector<Connection>(count);
    for (uint32_t id = 1; id < count; ++id)
    {
        // Ids from 1 up to the number of special configurations take those in order, the rest
        // share the default. With two special configurations, id 2 uses SpecialConfigs[1] and id 3
        // the default.
        const ConnectionConfig* config =
            id <= m_Topology.SpecialConfigs.size() ? &m_Topology.SpecialConfigs[id - 1] : &m_Topology.DefaultConfig;
        Slot& slot = m_Slots[id];
        slot.config = config;
        slot.outgoing = std::make_unique<SpscQueue<TransportEvent>>(config->MaxSentMessageQueueSize);
        const size_t channels = config->Channels.size();
        slot.sendLatest = std::make_unique<LatestStateSlot<TransportEvent>[]>(channels);
        slot.receiveLatest = std::make_unique<LatestStateSlot<TransportEvent>[]>(channels);
        slot.main.resize(channels);
        for (size_t i = 0; i < channels; ++i)
        {
            slot.main[i].flags = GetQosDescriptor(QosOf(config->Channels[i])).flags;
            // The main thread draws from m_MainRandom and the network thread from m_Random,
            // because a generator changes its state on each draw and has no lock.
            slot.main[i].fragmentSendId = static_cast<uint8_t>(m_MainRandom.NextOdd());
        }
        Connection& c = m_Connections[id];
        c.id = static_cast<uint16_t>(id);
        c.config = config;
        c.channels.resize(channels);
        for (size_t i = 0; i < channels; ++i)
        {
            NetChannel& channel = c.channels[i];
            channel.qos = QosOf(config->Channels[i]);
            const QosDescriptor descriptor = GetQosDescriptor(channel.qos);
            channel.flags = descriptor.flags;
            channel.header = descriptor.headerSize;
        }
        // Gives the connection its windows, timer state and session id before any datagram or
        // update can reach it.
        NetReset(c, now);
    }
    m_Wheel.resize(m_WheelSlots.SlotCount());
    // One bit per wheel slot, rounded up to whole 64-bit words: 201 slots need four words.
    m_WheelBusy.assign((m_Wheel.size() + 63) / 64, 0);
}

// Empties the queues and private lists of both threads without any handshake, so neither thread
// may still be using the host. Records go back before the lists that gather them are returned,
// since releasing a record can add to those lists.
TransportHost::~TransportHost()
{
    NetClose();
    for (uint32_t id = 1; id < m_Connections.size(); ++id)
    {
        NetReleaseConnectionMessages(m_Connections[id]);
        Slot& slot = m_Slots[id];
        for (size_t i = 0; i < slot.main.size(); ++i)
        {
            m_SentEvents.Release(slot.sendLatest[i].Take());
            m_ReceivedEvents.Release(slot.receiveLatest[i].Take());
        }
    }
    // While a packed datagram is being read, m_Current points at the member m_PackedMessage and
    // the pooled record is m_Packed. The record is released here as a whole and m_Current cleared,
    // otherwise ReleaseCurrent would step on to the datagram's next message.
    if (m_Packed != nullptr)
    {
        m_ReceivedEvents.Release(m_Packed);
        m_Packed = nullptr;
        m_Current = nullptr;
    }
    ReleaseCurrent();
    m_ReceivedEvents.Release(m_Broadcast);
    m_Broadcast = nullptr;
    while (TransportEvent* event = m_Received->Pop())
        m_ReceivedEvents.Release(event);
    for (PacketBuffer* buffer : m_Multicast)
        ReleasePacket(buffer);
    m_Multicast.clear();
    for (auto* list : {&m_ConnectRequests, &m_Disconnects, &m_Pings})
    {
        for (QueuedSystem& queued : *list)
            ReleasePacket(queued.packet);
        list->clear();
    }
    m_NetReleases.Flush();
    // The buses are only referenced by the host and are not destroyed with it, so blocks still in
    // the host's private lists have to be returned to them.
    m_Buses.sent.GiveBack(m_MainSentBlocks);
    m_SentEvents.GiveBack(m_MainSentRecords);
    m_ReceivedEvents.GiveBack(m_NetReceivedRecords);
    m_ReceivedEvents.GiveBack(m_MainReceivedHold);
    m_Buses.received.GiveBack(m_MainReceivedBlockHold);
}

// The bound socket's family is kept in m_Family, which later address lookups pass on, so the host
// has to be opened before it connects anywhere.
bool TransportHost::Open(const char* ip, uint16_t port)
{
    int family = 0;
    const int handle = CreateBoundSocket(ip, port, &family);
    if (handle < 0)
        return false;
    m_Socket = std::make_unique<DatagramSocket>(handle);
    m_Socket->SetFamily(family);
    m_Family = family;
    return m_Socket->IsReady();
}

int TransportHost::LocalPort() const { return m_Socket ? GetSocketPort(m_Socket->GetHandle()) : -1; }

// Without a socket the other methods fall quiet: NetReceiveStep takes nothing, NetSendDatagram
// answers false and LocalPort returns -1.
void TransportHost::NetClose() { m_Socket.reset(); }

// ---------------------------------------------------------------- main thread

uint32_t TransportHost::SlotState(uint16_t connectionId) const
{
    // Id 0 and ids past the table read as free. The statistics getters lean on this: IsConnected
    // turns them away with ErrBadConnection before m_Connections is indexed.
    return connectionId == 0 || connectionId >= m_Slots.size() ? static_cast<uint32_t>(SlotFree)
                                                               : m_Slots[connectionId].state.load(std::memory_order_seq_cst);
}

// Leaves the claimed slot in SlotReserved, so the caller must go on to request the connection or
// set the slot free again. A nonzero specialId asks for exactly that slot; zero searches the
// default slots, which start after the special ones, so a search does not hand out a special slot.
bool TransportHost::ClaimSlot(uint16_t specialId, uint16_t& id, uint8_t& error)
{
    const uint32_t specials = static_cast<uint32_t>(m_Topology.SpecialConfigs.size());
    if (specialId != 0)
    {
        if (specialId > specials)
        {
            LogMain(kError, "connection Id {%d} greater then registered amount of connection exceptions", specialId);
            error = ErrNoResources;
            return false;
        }
        if (!ClaimFree(m_Slots[specialId].state))
        {
            LogMain(kError, " Connection {%d} has been already in use", specialId);
            error = ErrNoResources;
            return false;
        }
        id = specialId;
        return true;
    }
    for (uint32_t candidate = specials + 1; candidate < m_Slots.size(); ++candidate)
    {
        if (ClaimFree(m_Slots[candidate].state))
        {
            id = static_cast<uint16_t>(candidate);
            return true;
        }
    }
    LogMain(kWarning, "No free connection");
    error = ErrNoResources;
    return false;
}

// Starts a connection and returns its id at once. The id is only a request: the network thread
// sends it from NetUpdate, and the outcome comes later from PollNext as EventConnect or
// EventDisconnect. Zero means failure, with the reason in error.
uint16_t TransportHost::Connect(const char* address, int port, uint16_t specialId, uint8_t& error)
{
    if (address == nullptr || address[0] == '\0')
    {
        LogMain(kError, "Wrong ip address {} or port {%d}", port);
        error = ErrBadOperation;
        return 0;
    }
    uint16_t id = 0;
    if (!ClaimSlot(specialId, id, error))
        return 0;
    Slot& slot = m_Slots[id];
    slot.address = {};
    // The range is checked before the cast, which would otherwise fold port 70000 into 4464 and
    // connect somewhere else.
    const int length =
        port < 0 || port > 65535 ? -1 : ResolveAddress(address, static_cast<uint16_t>(port), &slot.address, sizeof(slot.address), m_Family);
    if (length <= 0)
    {
        // The claim has to be undone on this path, or the slot would stay reserved and be lost to
        // later connections.
        SetState(slot.state, SlotFree);
        LogMain(kError, "Wrong ip address {%s} or port {%d}", address, port);
        error = ErrBadOperation;
        return 0;
    }
    slot.addressLength = static_cast<socklen_t>(length);
    // A slot reused after a relayed connection still holds its relay request; left there,
    // NetUpdate would ask a relay for this direct connection.
    slot.relay = {};
    // Stored last, because from here on the network thread may read the address and relay fields.
    SetState(slot.state, ConnectRequested);
    return id;
}

uint16_t TransportHost::ConnectEndPoint(const void* address, size_t length, uint16_t specialId, uint8_t& error)
{
    // The address store holds 128 bytes; a longer end point would run past it.
    const sockaddr* socketAddress = static_cast<const sockaddr*>(address);
    // The family is read only when the end point is long enough to hold one. All checks come
    // before ClaimSlot, so a refused end point has no slot to give back.
    const int family = address != nullptr && length >= sizeof(sa_family_t) ? FromNativeSocketFamily(socketAddress->sa_family) : 0;
    if (address == nullptr || length == 0 || length > sizeof(sockaddr_storage) ||
        (family != kSocketFamilyIPv4 && family != kSocketFamilyIPv6))
    {
        LogMain(kWarning, "Invalid sockaddr object");
        error = ErrBadOperation;
        return 0;
    }
    uint16_t id = 0;
    if (!ClaimSlot(specialId, id, error))
        return 0;
    Slot& slot = m_Slots[id];
    slot.address = {};
    std::memcpy(&slot.address, address, length);
    slot.addressLength = static_cast<socklen_t>(length);
    slot.relay = {};
    SetState(slot.state, ConnectRequested);
    return id;
}

// Only a connected slot can be asked to disconnect; one still connecting or already leaving
// answers ErrBadConnection. The compare-exchange also covers the network thread ending the
// connection at the same moment. NetUpdate then notifies the peer, and the slot becomes free when
// PollNext hands out EventDisconnect.
bool TransportHost::Disconnect(uint16_t connectionId, uint8_t& error)
{
    if (connectionId == 0 || connectionId >= m_Slots.size())
    {
        error = ErrBadConnection;
        return false;
    }
    uint32_t expected = Connected;
    if (!m_Slots[connectionId].state.compare_exchange_strong(expected, DisconnectRequested, std::memory_order_seq_cst))
    {
        error = ErrBadConnection;
        return false;
    }
    return true;
}

// Copies a message into blocks, one per fragment on a fragmented channel and one in all otherwise.
// It takes everything or nothing: when a block is missing, those already taken go back and both
// lists end empty. The multicast flag changes only the error reported for a fragmented message.
bool TransportHost::TakeSendBuffers(const ConnectionConfig& config, uint8_t channelId, const uint8_t* data, uint32_t size,
                                    std::vector<PacketBuffer*>& buffers, std::vector<uint16_t>& lengths, uint8_t& error, bool multicast)
{
    const uint8_t qos = QosOf(config.Channels[channelId]);
    const QosDescriptor descriptor = GetQosDescriptor(qos);
    auto release = [&] {
        for (PacketBuffer* buffer : buffers)
            ReleasePacket(buffer);
        buffers.clear();
        lengths.clear();
    };
    if (descriptor.flags & kQosFragmented)
    {
        const uint32_t count = FragmentCountFor(size, config.FragmentSize);
        for (uint32_t i = 0; i < count; ++i)
        {
            // With a FragmentSize of 500, a message of 1200 bytes is cut into pieces of 500, 500
            // and 200.
            const uint32_t piece = std::min<uint32_t>(config.FragmentSize, size - i * config.FragmentSize);
            PacketBuffer* buffer = m_Buses.sent.TakeWithoutAddress(&m_MainSentBlocks);
            if (buffer == nullptr || buffer->capacity < piece + descriptor.headerSize)
            {
                if (buffer != nullptr)
                    ReleasePacket(buffer);
                release();
                LogMain(kError, "no free memory for long message");
                error = multicast ? ErrNoResources : ErrMessageTooLong;
                return false;
            }
            // The payload starts headerSize bytes into the block. NetAddMessage later writes the
            // message header into that gap and copies header and payload out in one piece.
            std::memcpy(buffer->Data() + descriptor.headerSize, data + i * config.FragmentSize, piece);
            // The block's length counts the header, the entry in lengths only the payload.
            buffer->length = static_cast<uint16_t>(piece + descriptor.headerSize);
            buffers.push_back(buffer);
            lengths.push_back(static_cast<uint16_t>(piece));
        }
        return true;
    }
    PacketBuffer* buffer = TakeWholeBuffer(descriptor.headerSize, data, size, error);
    if (buffer == nullptr)
        return false;
    buffers.push_back(buffer);
    lengths.push_back(static_cast<uint16_t>(size));
    return true;
}

// Inline, as PushRecord: once per message sent, into Send.
__attribute__((always_inline)) inline PacketBuffer* TransportHost::TakeWholeBuffer(uint8_t headerSize, const uint8_t* data, uint32_t size,
                                                                                   uint8_t& error)
{
    PacketBuffer* buffer = m_Buses.sent.TakeWithoutAddress(&m_MainSentBlocks);
    if (buffer == nullptr || buffer->capacity < size + headerSize)
    {
        if (buffer != nullptr)
            ReleasePacket(buffer);
        LogMain(kError, "No memory to allocate message with len {%d} ", static_cast<int>(size));
        error = ErrNoResources;
        return nullptr;
    }
    std::memcpy(buffer->Data() + headerSize, data, size);
    buffer->length = static_cast<uint16_t>(size + headerSize);
    return buffer;
}

__attribute__((always_inline)) inline void TransportHost::PushRecord(Slot& slot, uint16_t connectionId, uint8_t channelId, bool latestState,
                                                                     TransportEvent* event)
{
    // A latest-state channel keeps its newest record in sendLatest and queues an empty record that
    // tells the network thread to look there. When an older state comes back from the exchange,
    // its empty record is still on the way, so no second one is queued. Three sends before a tick
    // therefore leave one queue entry and only the third state.
    if (latestState)
    {
        if (TransportEvent* older = slot.sendLatest[channelId].Exchange(event))
        {
            m_SentEvents.Release(older);
            return;
        }
        TransportEvent* placeholder = m_SentEvents.TakeAsTaker(true, m_MainSentRecords);
        placeholder->stamp = m_Stamp;
        placeholder->connectionId = connectionId;
        placeholder->channelId = channelId;
        if (!slot.outgoing->Push(placeholder))
            m_SentEvents.Release(placeholder);
        return;
    }
    if (!slot.outgoing->Push(event))
    {
        // Only reachable when the queue filled between the check and here.
        event->buffer = nullptr;
        m_SentEvents.Release(event);
    }
}

void TransportHost::LogNoFreeRecord(uint16_t connectionId, uint8_t channelId, bool fragmented, uint8_t& error)
{
    if (fragmented)
        LogMain(kWarning, "no free events for long message");
    else
        LogMain(kLog, "No free outgoing events for connectionId {%d}, channelId {%d}", connectionId, channelId);
    error = ErrNoResources;
}

// Takes all records before it pushes the first, so a message's fragments are not left half queued
// for want of records. On false the caller still owns its buffer references; on true they have
// passed to the records.
bool TransportHost::QueueRecords(uint16_t connectionId, uint8_t channelId, PacketBuffer* const* buffers, const uint16_t* lengths,
                                 uint32_t count, uint8_t fragmentId, uint8_t& error)
{
    Slot& slot = m_Slots[connectionId];
    const uint8_t qos = QosOf(slot.config->Channels[channelId]);
    const QosDescriptor descriptor = GetQosDescriptor(qos);
    const bool fragmented = (descriptor.flags & kQosFragmented) != 0;
    const uint32_t freePlaces = slot.config->MaxSentMessageQueueSize - static_cast<uint32_t>(slot.outgoing->Size());
    if (fragmented)
    {
        // Each fragment needs its own queue place and its own record, so all are checked for
        // before anything is taken.
        if (count > freePlaces || count > kMaxFragments || !m_SentEvents.HasFree(count))
        {
            LogMain(kWarning, "no free events for long message");
            error = ErrNoResources;
            return false;
        }
    }
    std::vector<TransportEvent*>& records = m_SendRecords;
    records.clear();
    for (uint32_t i = 0; i < count; ++i)
    {
        TransportEvent* event = m_SentEvents.TakeAsTaker(false, m_MainSentRecords);
        if (event == nullptr)
        {
            for (TransportEvent* taken : records)
            {
                taken->buffer = nullptr; // the caller keeps its buffers
                m_SentEvents.Release(taken);
            }
            LogNoFreeRecord(connectionId, channelId, fragmented, error);
            return false;
        }
        event->stamp = m_Stamp;
        event->connectionId = connectionId;
        event->channelId = channelId;
        event->buffer = buffers[i];
        event->offset = 0;
        event->length = lengths[i];
        if (fragmented)
        {
            event->fragmentId = fragmentId;
            // The count was held against kMaxFragments above, before it is cut to a byte here.
            event->fragmentCount = static_cast<uint8_t>(count);
            event->fragmentIndex = static_cast<uint8_t>(i);
        }
        records.push_back(event);
    }
    const bool latestState = (descriptor.flags & kQosLatestState) != 0;
    for (TransportEvent* event : records)
        PushRecord(slot, connectionId, channelId, latestState, event);
    return true;
}

// Refuses bad calls before it takes any block or record, each with its own error. Reading
// slot.config before the state is known is fine, since the constructor sets it and nothing changes
// it afterwards. True means queued for the network thread, not sent or received.
bool TransportHost::Send(uint16_t connectionId, uint8_t channelId, const uint8_t* data, uint32_t size, uint8_t& error)
{
    if (!CheckMessageSize(size, error))
        return false;
    if (data == nullptr)
    {
        LogMain(kError, "Data buffer is not initialized");
        error = ErrBadOperation;
        return false;
    }
    if (connectionId == 0 || connectionId >= m_Slots.size())
    {
        error = ErrBadConnection;
        return false;
    }
    Slot& slot = m_Slots[connectionId];
    const ConnectionConfig& config = *slot.config;
    if (channelId >= config.Channels.size())
    {
        LogMain(kError, "Wrong channelId {%d} for connectionId {%d}", channelId, connectionId);
        error = ErrBadChannel;
        return false;
    }
    if (MulticastInProgress())
    {
        LogMain(kError, "Broadcast or group sending have not finished yet");
        error = ErrBadOperation;
        return false;
    }
    if (slot.state.load(std::memory_order_seq_cst) != Connected)
    {
        LogMain(kError, "Attempt to send to not connected connection {%d}", connectionId);
        error = ErrBadConnection;
        return false;
    }
    // Tested before the message is copied, so a full queue costs neither a block nor a record.
    if (slot.outgoing->Size() >= config.MaxSentMessageQueueSize)
    {
        LogMain(kError, "no free events for message");
        error = ErrNoResources;
        return false;
    }
    const uint8_t qos = QosOf(config.Channels[channelId]);
    const QosDescriptor descriptor = GetQosDescriptor(qos);
    const bool fragmented = (descriptor.flags & kQosFragmented) != 0;
    // With a PacketSize of 1500 a message may be up to 1472 bytes; one of 1473 needs a fragmented
    // channel.
    const uint32_t limit = config.PacketSize - kUnfragmentedOverhead;
    if (!fragmented && size > limit)
    {
        LogMain(kError,
                "Channel {%d} for connection {%d} does not support fragmented messages; MTU: {%d}, message length: {%d}, max length {%d} ",
                channelId, connectionId, config.PacketSize, static_cast<int>(size), static_cast<int>(limit));
        error = ErrMessageTooLong;
        return false;
    }
    if (!fragmented)
    {
        // A whole message: one block and one record, queued as QueueRecords
        // would, without its scratch lists.
        PacketBuffer* buffer = TakeWholeBuffer(descriptor.headerSize, data, size, error);
        if (buffer == nullptr)
            return false;
        TransportEvent* event = m_SentEvents.TakeAsTaker(false, m_MainSentRecords);
        if (event == nullptr)
        {
            LogNoFreeRecord(connectionId, channelId, false, error);
            ReleasePacket(buffer);
            return false;
        }
        event->stamp = m_Stamp;
        event->connectionId = connectionId;
        event->channelId = channelId;
        event->buffer = buffer;
        event->length = static_cast<uint16_t>(size);
        PushRecord(slot, connectionId, channelId, (descriptor.flags & kQosLatestState) != 0, event);
        m_Counters.sent.store(m_Counters.sent.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        return true;
    }
    const uint32_t count = FragmentCountFor(size, config.FragmentSize);
    // The network thread may pop records meanwhile, which only adds room; the main thread alone
    // pushes, so the places counted here cannot vanish.
    const uint32_t freePlaces = config.MaxSentMessageQueueSize - static_cast<uint32_t>(slot.outgoing->Size());
    if (count > freePlaces || count > kMaxFragments || !m_SentEvents.HasFree(count))
    {
        LogMain(kWarning, "no free events for long message");
        error = ErrNoResources;
        return false;
    }
    // Scratch kept across calls: a send allocates nothing but its buffers.
    std::vector<PacketBuffer*>& buffers = m_SendBuffers;
    std::vector<uint16_t>& lengths = m_SendLengths;
    buffers.clear();
    lengths.clear();
    if (!TakeSendBuffers(config, channelId, data, size, buffers, lengths, error, false))
        return false;
    MainChannel& channel = slot.main[channelId];
    // All fragments of one message carry the same id, by which the receiver's PollNext gathers
    // them; the next message takes the next id.
    channel.fragmentSendId = NextFragmentId(channel.fragmentSendId);
    const uint8_t fragmentId = channel.fragmentSendId;
    // On failure the records have let go of the buffers without releasing them, so they are
    // released here.
    if (!QueueRecords(connectionId, channelId, buffers.data(), lengths.data(), static_cast<uint32_t>(buffers.size()), fragmentId, error))
    {
        for (PacketBuffer* buffer : buffers)
            ReleasePacket(buffer);
        return false;
    }
    // Only the main thread sends, so the count needs no atomic increment.
    m_Counters.sent.store(m_Counters.sent.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    return true;
}

// Begins a multicast: the message is copied once into m_Multicast, SendMulticast then queues it
// for one connection per call, and FinishSendMulticast ends it. In between, Send refuses and
// PollNext returns nothing but an error. The default configuration decides channel and limits,
// which is why SendMulticast accepts default connections only.
bool TransportHost::StartSendMulticast(uint8_t channelId, const uint8_t* data, uint32_t size, uint8_t& error)
{
    if (!CheckMessageSize(size, error))
        return false;
    if (MulticastInProgress())
    {
        LogMain(kError, "Previous multicast sending has not finished yet");
        error = ErrBadOperation;
        return false;
    }
    const ConnectionConfig& config = m_Topology.DefaultConfig;
    if (channelId >= config.Channels.size())
    {
        LogMain(kError, "Channel not exist");
        error = ErrBadChannel;
        return false;
    }
    if (data == nullptr)
    {
        LogMain(kError, "Data buffer is not initialized");
        error = ErrBadOperation;
        return false;
    }
    const uint8_t qos = QosOf(config.Channels[channelId]);
    const uint32_t limit = config.PacketSize - kUnfragmentedOverhead;
    if ((GetQosDescriptor(qos).flags & kQosFragmented) == 0 && size > limit)
    {
        LogMain(kError, "Multicast message is too long, maximum message length should be less then {%d}", static_cast<int>(limit));
        error = ErrMessageTooLong;
        return false;
    }
    if (!TakeSendBuffers(config, channelId, data, size, m_Multicast, m_MulticastLengths, error, true))
        return false;
    m_MulticastChannel = channelId;
    return true;
}

bool TransportHost::SendMulticast(uint16_t connectionId, uint8_t& error)
{
    const uint32_t specials = static_cast<uint32_t>(m_Topology.SpecialConfigs.size());
    // Ids up to the number of special configurations, 0 included, are refused because the blocks
    // were cut and sized for the default configuration.
    if (connectionId <= specials)
    {
        LogMain(kError, "Only default connection can be used for multicast or broadcast sending");
        error = ErrBadConnection;
        return false;
    }
    if (connectionId >= m_Slots.size())
    {
        LogMain(kError, "Connection Id is too large");
        error = ErrBadConnection;
        return false;
    }
    if (!MulticastInProgress())
    {
        LogMain(kError, "No multicast/brodacst messages were initialized");
        error = ErrBadOperation;
        return false;
    }
    Slot& slot = m_Slots[connectionId];
    if (slot.state.load(std::memory_order_seq_cst) != Connected)
    {
        LogMain(kError, "Attempt to send to not connected connection");
        error = ErrBadConnection;
        return false;
    }
    const uint32_t count = static_cast<uint32_t>(m_Multicast.size());
    const bool fragmented = (GetQosDescriptor(slot.config->Channels[m_MulticastChannel]).flags & kQosFragmented) != 0;
    if (!fragmented && slot.outgoing->Size() >= slot.config->MaxSentMessageQueueSize)
    {
        LogMain(kError, "no free events for message");
        error = ErrNoResources;
        return false;
    }
    uint8_t fragmentId = 0;
    if (fragmented)
    {
        MainChannel& channel = slot.main[m_MulticastChannel];
        // Worked out here but stored in the channel only once the records are queued, so a refused
        // send leaves the channel's id where it was.
        fragmentId = NextFragmentId(channel.fragmentSendId);
    }
    // The prepared buffers are shared by reference.
    for (PacketBuffer* buffer : m_Multicast)
        RetainPacket(buffer);
    // The references were added before the records become visible, because the network thread may
    // release a record as soon as it is pushed. When nothing was queued they are taken back.
    if (!QueueRecords(connectionId, m_MulticastChannel, m_Multicast.data(), m_MulticastLengths.data(), count, fragmentId, error))
    {
        for (PacketBuffer* buffer : m_Multicast)
            ReleasePacket(buffer);
        return false;
    }
    if (fragmented)
        slot.main[m_MulticastChannel].fragmentSendId = fragmentId;
    // Only the main thread sends, so the count needs no atomic increment.
    m_Counters.sent.store(m_Counters.sent.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    return true;
}

bool TransportHost::FinishSendMulticast(uint8_t& error)
{
    if (!MulticastInProgress())
    {
        LogMain(kError, "No Multicast operation was invoked");
        error = ErrBadOperation;
        return false;
    }
    // Drops only the multicast's own reference. Blocks that queued records still use live on until
    // the network thread has copied them.
    for (PacketBuffer* buffer : m_Multicast)
        ReleasePacket(buffer);
    m_Multicast.clear();
    m_MulticastLengths.clear();
    return true;
}

// Copies one table entry into the member m_PackedMessage, so PollNext can read a message of a
// shared datagram like one with its own record. PollNext fills stamp, connection id and buffer
// once when it opens the datagram; they are the same for all its messages.
inline void TransportHost::LoadPackedMessage()
{
    const PackedMessage& message = *m_PackedNext;
    m_PackedMessage.channelId = message.channelId;
    m_PackedMessage.combined = message.combined;
    m_PackedMessage.offset = message.offset;
    m_PackedMessage.length = message.length;
    m_PackedMessage.fragmentId = message.fragmentId;
    m_PackedMessage.fragmentCount = message.fragmentCount;
    m_PackedMessage.fragmentIndex = message.fragmentIndex;
    m_Current = &m_PackedMessage;
}

// Ends the current message and makes a datagram's next one current. For a datagram of three
// messages, the first two calls return one claim each and load the next entry, and the third
// releases the record itself. That gives back the three places the network thread took, one with
// the record and two by ClaimAsTaker.
void TransportHost::ReleaseCurrent()
{
    m_CurrentSubIndex = 0;
    m_CurrentMessage = nullptr;
    m_CurrentSplit = false;
    if (m_Current == &m_PackedMessage)
    {
        // Each message read goes back to the budget as it would on its own
        // record; the record itself stands for the last.
        if (++m_PackedNext < m_PackedEnd)
        {
            m_ReceivedEvents.ReturnClaimAsReturner();
            LoadPackedMessage();
            return;
        }
        // After the last message m_Current moves to the pooled record, so the release below acts
        // on it and not on the member.
        m_Current = m_Packed;
        m_Packed = nullptr;
    }
    m_ReceivedEvents.ReleaseAsReturner(m_Current, m_MainReceivedHold, m_MainReceivedBlockHold);
    m_Current = nullptr;
}

// Clears what the main thread holds per channel: an unread latest state, half-assembled messages
// and the fragment id. Without it, fragments of the old connection could be joined with those of
// the next one in the same slot.
void TransportHost::OnDisconnectEvent(uint16_t connectionId)
{
    Slot& slot = m_Slots[connectionId];
    for (size_t i = 0; i < slot.main.size(); ++i)
    {
        m_ReceivedEvents.Release(slot.receiveLatest[i].Take());
        slot.main[i].reassembly = FragmentReassembly();
        slot.main[i].inProgress.clear();
        slot.main[i].fragmentSendId = static_cast<uint8_t>(m_MainRandom.NextOdd());
    }
}

// Hands out one event per call and loops past records that yield none, such as a fragment that
// does not complete its message. When the caller's buffer is too small, received gets the length
// needed, error becomes ErrMessageTooLong, and the message stays current, so a call with a larger
// buffer gets the same one. The error must come in as ErrOk.
TransportEventType TransportHost::PollNext(uint16_t& connectionId, uint8_t& channelId, uint8_t* buffer, uint32_t size, uint32_t& received,
                                           uint8_t& error)
{
    // The current record's next message when it is a plain one or a
    // sub-message of a record already split, as the loop below would hand
    // it out, without its other cases.
    if (m_Current != nullptr && error == ErrOk && buffer != nullptr && m_Broadcast == nullptr && !MulticastInProgress())
    {
        const TransportEvent& event = *m_Current;
        if (event.stamp == m_Stamp && event.connectionId != 0 && event.connectionId < m_Slots.size() && event.buffer != nullptr &&
            event.channelId != kConnectionEventChannel && event.channelId < m_Slots[event.connectionId].main.size())
        {
            const uint8_t flags = m_Slots[event.connectionId].main[event.channelId].flags;
            if (!event.combined && (flags & kQosFragmented) == 0 && event.length <= size)
            {
                // The ids, length and bytes are copied before ReleaseCurrent, because event refers
                // to a record that is then given back or overwritten with the datagram's next
                // message.
                connectionId = event.connectionId;
                channelId = event.channelId;
                std::memcpy(buffer, event.buffer->Data() + event.offset, event.length);
                received = event.length;
                ReleaseCurrent();
                return EventData;
            }
            if (event.combined && m_CurrentSplit && (flags & kQosLatestState) == 0 && m_CurrentSubIndex < m_CurrentSubMessages.size() &&
                m_CurrentSubMessages[m_CurrentSubIndex].size <= size)
            {
                const SubMessage& sub = m_CurrentSubMessages[m_CurrentSubIndex];
                connectionId = event.connectionId;
                channelId = event.channelId;
                std::memcpy(buffer, sub.data, sub.size);
                received = static_cast<uint32_t>(sub.size);
                // The record stays current until its last sub-message is out, and
                // m_CurrentSubIndex remembers the place between calls.
                if (m_CurrentSubIndex + 1 >= m_CurrentSubMessages.size())
                    ReleaseCurrent();
                else
                    ++m_CurrentSubIndex;
                return EventData;
            }
        }
    }
    if (error != ErrOk)
    {
        LogMain(kWarning, "Before call Receive function, error should be set to OK");
        error = ErrOk;
    }
    if (MulticastInProgress())
    {
        LogMain(kError, "Previous multicast sending has not finished yet");
        error = ErrBadOperation;
        return EventNothing;
    }
    received = 0;
    if (m_Broadcast != nullptr)
    {
        // Pointers that GetBroadcastPayload gave out end here, as the announcement's block goes
        // back with its record.
        m_ReceivedEvents.Release(m_Broadcast, m_MainReceivedHold);
        m_Broadcast = nullptr;
    }
    for (;;)
    {
        if (m_Current == nullptr)
        {
            m_Current = m_Received->Pop();
            m_CurrentSubIndex = 0;
            if (m_Current == nullptr)
                return EventNothing;
            // A record with a message count stands for several messages of one datagram. Its
            // offset is then an index into the block's table, not a byte position, so the first
            // entry is found by adding it to the table's start.
            if (m_Current->messageCount > 0)
            {
                m_Packed = m_Current;
                m_PackedNext = m_Packed->buffer->bus->Table(m_Packed->buffer) + m_Packed->offset;
                m_PackedEnd = m_PackedNext + m_Packed->messageCount;
                m_PackedMessage.stamp = m_Packed->stamp;
                m_PackedMessage.connectionId = m_Packed->connectionId;
                m_PackedMessage.buffer = m_Packed->buffer;
                LoadPackedMessage();
            }
        }
        TransportEvent* event = m_Current;
        if (event->stamp == m_Stamp && event->connectionId == 0 && event->buffer != nullptr)
        {
            // An announcement: kept for the broadcast getters until the next poll.
            m_Broadcast = event;
            m_Current = nullptr;
            connectionId = 0;
            channelId = 0;
            received = event->length;
            return EventBroadcast;
        }
        // Records with another stamp or an impossible id are given back unread, before their
        // connection id is used as an index.
        if (event->stamp != m_Stamp || event->connectionId == 0 || event->connectionId >= m_Slots.size())
        {
            ReleaseCurrent();
            continue;
        }
        Slot& slot = m_Slots[event->connectionId];
        connectionId = event->connectionId;
        if (event->channelId == kConnectionEventChannel)
        {
            // The event record does not say what happened; the slot's state does. If a connection
            // is made and lost before the next poll, two records wait while the state is
            // DisconnectPending: the first returns EventDisconnect and frees the slot, and the
            // second then finds neither state and is skipped.
            const uint32_t state = slot.state.load(std::memory_order_seq_cst);
            ReleaseCurrent();
            if (state == ConnectPending)
            {
                // The main thread makes this last step itself, so Send works from the moment the
                // caller has been given EventConnect and not before.
                SetState(slot.state, Connected);
                channelId = 0;
                return EventConnect;
            }
            if (state == DisconnectPending)
            {
                error = slot.error.exchange(0);
                // Cleaning up has to come before SlotFree: once the slot is free the network
                // thread may claim it for an incoming connection and deliver into the same
                // channels.
                OnDisconnectEvent(connectionId);
                SetState(slot.state, SlotFree);
                channelId = 0;
                return EventDisconnect;
            }
            continue;
        }
        if (event->channelId >= slot.main.size())
        {
            ReleaseCurrent();
            continue;
        }
        channelId = event->channelId;
        const uint8_t qos = QosOf(slot.config->Channels[channelId]);
        const QosDescriptor descriptor = GetQosDescriptor(qos);
        if (event->buffer == nullptr)
        {
            // A latest-state placeholder: the newest state is in the slot.
            TransportEvent* latest = slot.receiveLatest[channelId].Take();
            // The empty record goes back first, because ReleaseCurrent acts on m_Current. The
            // newest state then takes its place there, so it survives a call whose buffer is too
            // small.
            ReleaseCurrent();
            if (latest == nullptr)
                continue;
            m_Current = latest;
            event = latest;
        }
        const uint8_t* payload = event->buffer->Data() + event->offset;
        if (event->combined)
        {
            const uint16_t maxCombined = slot.config->MaxCombinedReliableMessageSize;
            // Split once per record, not once per sub-message handed out.
            if (!m_CurrentSplit)
            {
                // The network thread split the payload too, to check it; here the list is kept so
                // later calls can go on from m_CurrentSubIndex. A record that cannot be split, or
                // holds nothing, is dropped and the loop goes on.
                if (!SplitCombinedMessage(payload, event->length, maxCombined, connectionId, m_CurrentSubMessages) ||
                    m_CurrentSubMessages.empty())
                {
                    ReleaseCurrent();
                    continue;
                }
                m_CurrentSplit = true;
            }
            const std::vector<SubMessage>& subMessages = m_CurrentSubMessages;
            // One sub-message per call; a latest-state channel keeps only its last.
            size_t index = m_CurrentSubIndex;
            if ((descriptor.flags & kQosLatestState) != 0)
                index = subMessages.size() - 1;
            if (index >= subMessages.size())
            {
                ReleaseCurrent();
                continue;
            }
            const SubMessage& sub = subMessages[index];
            if (sub.size > size || buffer == nullptr)
            {
                received = static_cast<uint32_t>(sub.size);
                error = ErrMessageTooLong;
                return EventNothing;
            }
            std::memcpy(buffer, sub.data, sub.size);
            received = static_cast<uint32_t>(sub.size);
            // On a latest-state channel index is already the last one, so the record ends after a
            // single sub-message.
            if (index + 1 >= subMessages.size())
                ReleaseCurrent();
            else
                m_CurrentSubIndex = index + 1;
            return EventData;
        }
        if (descriptor.flags & kQosFragmented)
        {
            MainChannel& channel = slot.main[channelId];
            // A non-null m_CurrentMessage means the message was completed in an earlier call whose
            // buffer was too small. Its last fragment must not be added a second time, so the call
            // goes straight to copying.
            if (m_CurrentMessage == nullptr)
            {
                FragmentReassembly* reassembly = &channel.reassembly;
                // On a reliable channel a fragment may be sent again while later messages arrive,
                // so several messages can be under way, each found by its fragment id. An
                // unreliable channel makes do with one reassembly.
                if (descriptor.flags & kQosReliable)
                {
                    auto found = std::find_if(channel.inProgress.begin(), channel.inProgress.end(),
                                              [&](const auto& entry) { return entry.first == event->fragmentId; });
                    if (found == channel.inProgress.end())
                    {
                        // New messages are appended, so the front entry is the one begun first; at
                        // 64 it is given up for the new one.
                        if (channel.inProgress.size() >= kMaxMessagesInProgress)
                            channel.inProgress.erase(channel.inProgress.begin());
                        channel.inProgress.emplace_back(event->fragmentId, std::make_unique<FragmentReassembly>());
                        found = channel.inProgress.end() - 1;
                    }
                    reassembly = found->second.get();
                }
                const FragmentVerdict verdict =
                    reassembly->Add(event->fragmentId, event->fragmentIndex, event->fragmentCount, payload, event->length);
                // The fragment's record is released while its message is still incomplete, so Add
                // has to have kept what it needs of the payload.
                if (verdict != FragmentVerdict::Complete)
                {
                    ReleaseCurrent();
                    continue;
                }
                m_CurrentMessage = reassembly;
            }
            const uint32_t total = m_CurrentMessage->CompleteLength();
            if (total > size || buffer == nullptr)
            {
                received = total;
                error = ErrMessageTooLong;
                return EventNothing;
            }
            // The bytes are taken out before the reassembly is erased below, which destroys it on
            // a reliable channel.
            const std::vector<uint8_t> message = m_CurrentMessage->TakeMessage();
            if (!message.empty())
                std::memcpy(buffer, message.data(), message.size());
            received = static_cast<uint32_t>(message.size());
            // Used only for comparing addresses. On an unreliable channel it points to the
            // channel's own reassembly, matches no entry, and nothing is erased. ReleaseCurrent
            // then clears m_CurrentMessage, which would otherwise point to the erased object.
            const FragmentReassembly* done = m_CurrentMessage;
            channel.inProgress.erase(std::remove_if(channel.inProgress.begin(), channel.inProgress.end(),
                                                    [&](const auto& entry) { return entry.second.get() == done; }),
                                     channel.inProgress.end());
            ReleaseCurrent();
            return EventData;
        }
        if (event->length > size || buffer == nullptr)
        {
            received = event->length;
            error = ErrMessageTooLong;
            return EventNothing;
        }
        std::memcpy(buffer, payload, event->length);
        received = event->length;
        ReleaseCurrent();
        return EventData;
    }
}

uint32_t TransportHost::GetCurrentRtt(uint16_t connectionId, uint8_t& error) const
{
    if (!IsConnected(SlotState(connectionId), error))
        return 0;
    return m_Connections[connectionId].smoothedRtt.load(std::memory_order_relaxed);
}

// Estimates how long ago the peer's clock showed peerTime, using the offset learned from pings.
// With an offset of 500, a peer time of 1000 is 1500 on the own clock, so at 1540 the answer is
// 40. An estimate that lies in the future gives 0.
uint32_t TransportHost::GetRemoteDelay(uint16_t connectionId, uint32_t peerTime, uint8_t& error) const
{
    if (!IsConnected(SlotState(connectionId), error))
        return 0;
    const Connection& c = m_Connections[connectionId];
    // NetHandlePing stores the offset before it sets this flag with release, so once the flag is
    // seen here the offset is there too.
    if (!c.hasRttSample.load(std::memory_order_acquire))
    {
        error = ErrBadOperation;
        return 0;
    }
    const QornTime now = GetQornTime();
    const QornTime remote = peerTime + static_cast<uint32_t>(c.clockOffset.load(std::memory_order_relaxed));
    return IsAfter(now, remote) ? now - remote : 0;
}

uint32_t TransportHost::GetLostPacketCount(uint16_t connectionId, uint8_t& error) const
{
    if (!IsConnected(SlotState(connectionId), error))
        return 0;
    return m_Connections[connectionId].lostPublished.load(std::memory_order_relaxed);
}

uint32_t TransportHost::GetOutgoingPacketRate(uint16_t connectionId, uint8_t& error) const
{
    if (!IsConnected(SlotState(connectionId), error))
        return 0;
    const Connection& c = m_Connections[connectionId];
    // Scales the packets of the last ping period to one second: 30 packets with a PingTimeout of
    // 500 give 60. The lower bound of 1 keeps a PingTimeout of 0 from dividing by zero.
    return c.sentLastPeriod.load(std::memory_order_relaxed) * 1000u / std::max<uint32_t>(1, c.config->PingTimeout);
}

uint32_t TransportHost::GetIncomingPacketRate(uint16_t connectionId, uint8_t& error) const
{
    if (!IsConnected(SlotState(connectionId), error))
        return 0;
    const Connection& c = m_Connections[connectionId];
    return c.receivedLastPeriod.load(std::memory_order_relaxed) * 1000u / std::max<uint32_t>(1, c.config->PingTimeout);
}

VelkaStr TransportHost::GetConnectionInfo(uint16_t connectionId, int& port, uint64_t& networkId, uint16_t& peerSlot, uint8_t& error) const
{
    // Cleared first, so each failing path leaves zeros in the outputs. The peer slot is read from
    // its published copy, as the network thread owns the working one.
    port = 0;
    networkId = 0;
    peerSlot = 0;
    if (!IsConnected(SlotState(connectionId), error))
        return VelkaStr();
    const Slot& slot = m_Slots[connectionId];
    const Connection& c = m_Connections[connectionId];
    char host[256] = {};
    char service[16] = {};
    // The numeric flags make this a plain conversion to text, so the call does not wait for a name
    // server.
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&slot.address), slot.addressLength, host, sizeof(host), service, sizeof(service),
                    NI_NUMERICHOST | NI_NUMERICSERV) != 0)
        return VelkaStr();
    port = std::atoi(service);
    networkId = slot.relay.networkId;
    peerSlot = c.publishedPeerSlot.load(std::memory_order_acquire);
    return VelkaStr(host);
}

// ------------------------------------------------------------------ discovery

void TransportHost::SetBroadcastCredentials(uint32_t key, uint32_t version, uint32_t subversion)
{
    m_CredentialKey.store(key, std::memory_order_relaxed);
    m_CredentialVersion.store(version, std::memory_order_relaxed);
    m_CredentialSubversion.store(subversion, std::memory_order_relaxed);
}

bool TransportHost::GetBroadcastSender(VelkaStr& address, int& port) const
{
    if (m_Broadcast == nullptr)
        return false;
    const PacketBuffer& packet = *m_Broadcast->buffer;
    // Announcements travel over IPv4 only; a host bound to every interface
    // receives them on a dual-stack socket, as IPv4-mapped addresses, and
    // the sender reads as the IPv4 address it is.
    sockaddr_storage source = packet.address;
    socklen_t sourceLength = packet.addressLength;
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&packet.address);
    if (packet.address.ss_family == AF_INET6 && sourceLength >= static_cast<socklen_t>(sizeof(sockaddr_in6)) &&
        IN6_IS_ADDR_V4MAPPED(&in6->sin6_addr))
    {
        sockaddr_in in4{};
        in4.sin_family = AF_INET;
        in4.sin_port = in6->sin6_port;
        // An IPv4-mapped IPv6 address holds the IPv4 address in the last four of its 16 bytes.
        // Port and address are copied as they stand, since both structures keep them in network
        // byte order.
        std::memcpy(&in4.sin_addr, in6->sin6_addr.s6_addr + 12, sizeof(in4.sin_addr));
        source = sockaddr_storage{};
        std::memcpy(&source, &in4, sizeof(in4));
        sourceLength = sizeof(in4);
    }
    char host[256] = {};
    int ignored = -1;
    if (GetAddressHostAndPort(reinterpret_cast<const sockaddr*>(&source), sourceLength, host, sizeof(host), &ignored) < 0)
        return false;
    address = VelkaStr(host);
    // The announced port, not the sending socket's.
    port = ReadBE16(packet.Data() + 3);
    return true;
}

bool TransportHost::GetBroadcastPayload(const uint8_t*& data, uint32_t& size) const
{
    if (m_Broadcast == nullptr)
        return false;
    // Points into the announcement's block, with no copy made; the next poll may release it.
    data = m_Broadcast->buffer->Data() + m_Broadcast->offset;
    size = m_Broadcast->length;
    return true;
}

// ---------------------------------------------------------------------- relay

void TransportHost::ConnectAsNetworkHost(const char* relayAddress, int port, uint64_t networkId, uint64_t sourceId, uint16_t nodeId,
                                         uint8_t& error)
{
    const uint32_t state = m_Relay.state.load(std::memory_order_seq_cst);
    if (state != RelayHostIdle)
    {
        LogMain(kWarning, "Network host has been already existed state={%d}", static_cast<int>(state));
        error = ErrNoResources;
        return;
    }
    sockaddr_storage address{};
    const int length = relayAddress == nullptr || port < 0 || port > 65535
                           ? -1
                           : ResolveAddress(relayAddress, static_cast<uint16_t>(port), &address, sizeof(address), m_Family);
    if (length <= 0)
    {
        error = ErrBadOperation;
        return;
    }
    m_Relay.address = address;
    m_Relay.addressLength = static_cast<socklen_t>(length);
    m_Relay.networkId = networkId;
    m_Relay.sourceId = sourceId;
    m_Relay.nodeId = nodeId;
    m_Relay.attemptsLeft = m_Topology.DefaultConfig.MaxConnectionAttempt;
    m_Relay.assignedNode = 0;
    // In the past, so the first request leaves at the next update.
    m_Relay.lastSent = GetQornTime() - m_Topology.DefaultConfig.RelayRetryInterval - 1;
    SetState(m_Relay.state, RelayHostRegistering);
}

void TransportHost::DisconnectNetworkHost(uint8_t& error)
{
    // The state is swapped first and the old value judged afterwards. NetRelayUpkeep sees
    // RelayHostLeaving, tells the relay if a node was assigned, and moves on to RelayHostEnded,
    // which ReceiveRelayEvent reports as EventDisconnect.
    const uint32_t state = m_Relay.state.exchange(RelayHostLeaving, std::memory_order_seq_cst);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (state != RelayHostActive)
    {
        LogMain(kWarning, "Host in the wrong state {%d}", static_cast<int>(state));
        error = ErrBadOperation;
    }
}

TransportEventType TransportHost::ReceiveRelayEvent(uint8_t& error)
{
    error = ErrOk;
    uint32_t expected = RelayHostRegistered;
    // A failed compare-exchange writes the state it found into expected, which is why expected can
    // be tested for RelayHostEnded below. On success the registration is reported once, as the
    // state is now RelayHostActive.
    if (m_Relay.state.compare_exchange_strong(expected, RelayHostActive, std::memory_order_seq_cst))
        return EventConnect;
    if (expected == RelayHostEnded)
    {
        m_Relay.attemptsLeft = m_Topology.DefaultConfig.MaxConnectionAttempt;
        m_Relay.assignedNode = 0;
        m_Relay.lastSent = 0;
        // Idle again only after the fields are reset, so ConnectAsNetworkHost can start a new
        // registration.
        SetState(m_Relay.state, RelayHostIdle);
        return EventDisconnect;
    }
    return EventNothing;
}

// Like Connect, but the address is the relay's, and the relay fields tell NetUpdate to ask the
// relay for a path to the peer first. A peerSlot of 0 leaves it to the relay's reply to name the
// peer's slot.
uint16_t TransportHost::ConnectToNetworkPeer(const char* relayAddress, int port, uint16_t specialId, uint16_t peerSlot, uint64_t networkId,
                                             uint64_t sourceId, uint16_t nodeId, uint32_t bytesPerSecond, float bucketSizeFactor,
                                             uint8_t& error)
{
    uint16_t id = 0;
    if (!ClaimSlot(specialId, id, error))
        return 0;
    Slot& slot = m_Slots[id];
    slot.address = {};
    const int length = relayAddress == nullptr || port < 0 || port > 65535
                           ? -1
                           : ResolveAddress(relayAddress, static_cast<uint16_t>(port), &slot.address, sizeof(slot.address), m_Family);
    if (length <= 0)
    {
        SetState(slot.state, SlotFree);
        LogMain(kError, "Wrong ip address {%s} or port {%d}", relayAddress != nullptr ? relayAddress : "", port);
        error = ErrBadOperation;
        return 0;
    }
    slot.addressLength = static_cast<socklen_t>(length);
    slot.relay.relayed = true;
    slot.relay.networkId = networkId;
    slot.relay.sourceId = sourceId;
    slot.relay.nodeId = nodeId;
    slot.relay.peerSlot = peerSlot;
    slot.relay.bytesPerSecond = bytesPerSecond;
    // The bucket holds at least one second's worth of bytes, since a factor below 1 counts as 1.
    // At 1000 bytes per second a factor of 2.5 gives 2500. The result is capped to fit 32 bits,
    // and a rate of 0 gives capacity 0, which NetAddMessage takes as no limit.
    const double capacity = static_cast<double>(bytesPerSecond) * std::max(1.0, static_cast<double>(bucketSizeFactor));
    slot.relay.bucketCapacity = static_cast<uint32_t>(std::min(capacity, 4294967295.0));
    SetState(slot.state, ConnectRequested);
    return id;
}

// -------------------------------------------------------------- network thread

uint32_t TransportHost::NetSendInterval(uint16_t connectionId) const { return m_Connections[connectionId].sendInterval; }
uint32_t TransportHost::NetReducedPingsLeft(uint16_t connectionId) const { return m_Connections[connectionId].reducedPingsLeft; }

VelkaStr TransportHost::NetAddressText(const Connection& c) const
{
    const Slot& slot = m_Slots[c.id];
    return AddressToString(reinterpret_cast<const sockaddr*>(&slot.address), slot.addressLength);
}

// The one way out for datagrams of this host, so a test sink sees all of them. The socket must be
// open even when a sink is set, because the sink is handed a reference to it.
bool TransportHost::NetSendDatagram(const uint8_t* data, size_t size, const sockaddr* address, socklen_t length)
{
    if (!m_Socket)
        return false;
    if (QornDatagramSink sink = g_Sink.load(std::memory_order_acquire))
        return sink(g_SinkContext.load(std::memory_order_acquire), *m_Socket, data, size, address, length);
    return m_Socket->SendTo(data, size, address, length);
}

// Gives back what a connection still holds: the packet being built, the waiting message,
// unacknowledged messages, the reorder buffers and what the main thread has queued. It has to run
// before NetReset, which replaces the send window and the reorder buffers without releasing
// records.
void TransportHost::NetReleaseConnectionMessages(Connection& c)
{
    if (c.packet != nullptr)
        ReleasePacket(c.packet);
    c.packet = nullptr;
    m_SentEvents.Release(c.pending);
    c.pending = nullptr;
    for (TransportEvent*& event : c.inFlight)
    {
        m_SentEvents.Release(event);
        event = nullptr;
    }
    for (NetChannel& channel : c.channels)
    {
        if (channel.reorder)
            while (std::optional<TransportEvent*> record = channel.reorder->Take())
                m_ReceivedEvents.Release(*record);
        channel.reorder.reset();
    }
    Slot& slot = m_Slots[c.id];
    if (slot.outgoing)
        while (TransportEvent* event = slot.outgoing->Pop())
            m_SentEvents.Release(event);
    for (size_t i = 0; i < c.channels.size(); ++i)
        if (slot.sendLatest)
            m_SentEvents.Release(slot.sendLatest[i].Take());
}

// Puts the connection back to before its first contact, with new packet and session ids. Clearing
// started lets NetUpdate begin a new request on the slot. Pooled records are not released here, so
// on a used connection NetReleaseConnectionMessages comes first.
void TransportHost::NetReset(Connection& c, QornTime now)
{
    const ConnectionConfig& config = *c.config;
    c.attemptsLeft = config.MaxConnectionAttempt;
    c.sendInterval = config.MinUpdateTimeout;
    c.nextSend = now;
    c.reducedPingsLeft = 32;
    c.rtt = RoundTrip{};
    c.smoothedRtt.store(0, std::memory_order_relaxed);
    c.hasRttSample.store(false, std::memory_order_relaxed);
    c.clockOffset.store(0, std::memory_order_relaxed);
    c.bytesReceived = c.bytesDropped = c.totalLost = 0;
    c.sentThisPeriod = c.receivedThisPeriod = 0;
    c.sentLastPeriod.store(0, std::memory_order_relaxed);
    c.receivedLastPeriod.store(0, std::memory_order_relaxed);
    c.lostPublished.store(0, std::memory_order_relaxed);
    c.ownOverflow = c.ownNetwork = c.peerOverflow = c.peerNetwork = 0;
    c.lastReceive = now - 1500;
    c.peerClock = c.peerClockArrival = 0;
    c.nextReliableId = 0;
    const uint32_t width = config.AcksType == kAcks64 ? 64 : 32;
    c.sendWindow = std::make_unique<SendWindow>(width);
    c.receiveWindow = std::make_unique<ReceiveWindow>(width);
    c.ackCountdown = 0;
    c.lastAckTime = now;
    c.duplicates.Disable();
    c.duplicates.ResetCounts();
    c.remoteId = 0;
    c.remoteSession = 0;
    c.packetId = static_cast<uint16_t>(m_Random.Next());
    // An odd session id is never 0, and 0 in remoteSession means that the peer's session is not
    // known yet.
    c.ownSession = static_cast<uint16_t>(m_Random.NextOdd());
    c.headerSize = static_cast<uint32_t>(UserPacketHeaderSize(config.AcksType));
    // The 8 bytes of the UDP header and the own header. The IP header depends on the address
    // family, so it is added once the peer's address counts.
    c.overhead = 8 + c.headerSize;
    c.started = false;
    c.timer = TimerList::None;
    // Timer entries stay in the wheel after a reset; the new generation makes them stale, and
    // NetRunWheel passes over them.
    ++c.timerGeneration;
    c.relayState = RelayNone;
    c.relayAttemptsLeft = config.MaxConnectionAttempt;
    c.localSlot = c.peerSlot = 0;
    c.publishedPeerSlot.store(0, std::memory_order_relaxed);
    c.networkId = c.sourceId = 0;
    c.nodeId = 0;
    c.headerOffset = 0;
    c.bucketRate = c.bucketCapacity = c.bucketTokens = 0;
    c.bucketRefill = now;
    for (NetChannel& channel : c.channels)
    {
        channel.sendSequence = 0;
        channel.receiveSequence = 0;
        channel.receivedAny = false;
        if (channel.qos == QosReliableSequenced)
            channel.reorder = std::make_unique<ReorderBuffer<TransportEvent*>>();
    }
}

// Wakes PollNext without saying what happened: it reads the slot's state for that. The new state
// must therefore be stored before this call, as both callers do.
void TransportHost::NetQueueConnectionEvent(uint16_t connectionId)
{
    TransportEvent* event = m_ReceivedEvents.TakeAsTaker(true, m_NetReceivedRecords);
    if (event == nullptr)
        return;
    event->stamp = m_Stamp;
    event->connectionId = connectionId;
    event->channelId = kConnectionEventChannel;
    if (!m_Received->Push(event))
        m_ReceivedEvents.Release(event);
}

// Ends a connection from the network side. Messages go back, the connection is reset, and the
// error is stored before the state that lets PollNext read it. The slot stays in DisconnectPending
// until the main thread has polled the event, so it is not reused earlier. The caller should
// return soon after, since session, windows and queues are gone.
void TransportHost::NetDisconnect(Connection& c, uint8_t error, QornTime now)
{
    NetReleaseConnectionMessages(c);
    NetReset(c, now);
    Slot& slot = m_Slots[c.id];
    slot.error.store(error, std::memory_order_relaxed);
    SetState(slot.state, DisconnectPending);
    NetQueueConnectionEvent(c.id);
}

// A connection has at most one live connect or ping timer, held in c.timer, and a second is
// refused. Callers that replace a timer raise timerGeneration and clear c.timer first; the old
// entry stays in the wheel and is ignored when its slot comes up.
void TransportHost::NetAddTimer(TimerList list, Connection& c, uint32_t timeout)
{
    if (c.timer != TimerList::None)
    {
        printf_console(list == TimerList::Ping ? "AddPing: Connection {%d} has already in the list\n"
                                               : "AddConnection: Connection {%d} has already in the list\n",
                       c.id);
        return;
    }
    const uint32_t slot = m_WheelSlots.SlotFor(timeout, list == TimerList::Ping ? TimerKind::Ping : TimerKind::Connect);
    c.timer = list;
    const TimerEntry entry{c.id, 0, c.timerGeneration, nullptr};
    WithRoom(list == TimerList::Ping ? m_Wheel[slot].pings : m_Wheel[slot].connects).push_back(entry);
    MarkWheelSlot(slot);
}

// Adds a resend timer. There may be many per connection, one for each message awaiting its
// acknowledgement, so c.timer does not apply; the record's address, reliable id and generation
// tell later whether the entry still counts.
void TransportHost::NetAddResend(Connection& c, TransportEvent* event, uint32_t timeout)
{
    const uint32_t slot = m_WheelSlots.SlotFor(timeout, TimerKind::Resend);
    WithRoom(m_Wheel[slot].resends).push_back({c.id, event->reliableId, event->generation, event});
    MarkWheelSlot(slot);
}

// Gives a list that owns no memory one of the emptied buffers NetRunWheel keeps, so the push that
// follows can often do without an allocation.
std::vector<TransportHost::TimerEntry>& TransportHost::WithRoom(std::vector<TimerEntry>& list)
{
    if (list.capacity() == 0 && !m_TimerBuffers.empty())
    {
        list = std::move(m_TimerBuffers.back());
        m_TimerBuffers.pop_back();
    }
    return list;
}

uint32_t TransportHost::NetResendTimeout(const Connection& c) const
{
    return ResendTimeoutFor(c.sendInterval, c.config->AckDelay, c.rtt.smoothed, c.config->ResendTimeout);
}

// Serves the timer slots that have come due since the last call, several in a row after a pause.
// Within a slot, connection requests go first, then pings, then resends, so a connection that a
// ping timer ends has released its messages before its resend entries are looked at.
void TransportHost::NetRunWheel(QornTime now)
{
    std::vector<TimerEntry>& due = m_Due;
    due.clear();
    // A list's entries are served from due; its emptied buffer waits for the
    // next list to fill (unless timers were added to this one meanwhile), so
    // lists do not grow anew from nothing on every turn of the wheel.
    const auto serve = [this, &due](std::vector<TimerEntry>& list, const auto& handle) {
        // The entries are moved out before any handler runs. A handler may add a timer with the
        // longest timeout, which lands in this very slot; it goes into the list, not into the
        // vector being walked.
        due.swap(list);
        for (const TimerEntry& entry : due)
            handle(entry);
        due.clear();
        if (!list.empty())
            return;
        due.swap(list);
        if (list.capacity() > 0)
            m_TimerBuffers.push_back(std::move(list));
    };
    while (std::optional<uint32_t> index = m_WheelSlots.TakeDueSlot(now))
    {
        // Most slots hold nothing: a bit per slot says so without touching
        // the slot. Cleared first: timers added while the slot is served
        // mark it again.
        uint64_t& busy = m_WheelBusy[*index / 64];
        const uint64_t bit = uint64_t(1) << (*index % 64);
        if ((busy & bit) == 0)
            continue;
        busy &= ~bit;
        WheelSlot& slot = m_Wheel[*index];
        serve(slot.connects, [&](const TimerEntry& entry) {
            Connection& c = m_Connections[entry.connectionId];
            // Passes over entries left by a reset or a replaced timer. c.timer is then cleared
            // before the handler runs, because the handler adds the next timer and NetAddTimer
            // refuses a second one.
            if (c.timer != TimerList::Connect || c.timerGeneration != entry.generation)
                return;
            c.timer = TimerList::None;
            // The main thread or a ping may have moved the slot on since the timer was set; then
            // no further request goes out.
            if (m_Slots[c.id].state.load(std::memory_order_seq_cst) == ConnectRequested)
                NetSendConnectRequest(c, now);
        });
        serve(slot.pings, [&](const TimerEntry& entry) {
            Connection& c = m_Connections[entry.connectionId];
            if (c.timer != TimerList::Ping || c.timerGeneration != entry.generation)
                return;
            c.timer = TimerList::None;
            NetPingTimer(c, now);
        });
        serve(slot.resends, [&](const TimerEntry& entry) { NetResendExpired(entry); });
    }
}

// Asks the relay for a path to the peer and sets a timer that leads back through
// NetSendConnectRequest. That sends another question while the reply is outstanding, or the real
// connect request once NetHandleRelayReply has marked the path as established.
void TransportHost::NetAskRelay(Connection& c, QornTime now)
{
    if (c.relayAttemptsLeft > 0)
        --c.relayAttemptsLeft;
    // The count drops before sending, so with five attempts four questions go out and the fifth
    // turn ends the connection with a timeout.
    if (c.relayAttemptsLeft == 0)
    {
        printf_console("Log: cannot connect to relay server after %d attempt to address {%s}\n", c.config->MaxConnectionAttempt,
                       NetAddressText(c).c_str());
        NetDisconnect(c, ErrTimeout, now);
        return;
    }
    uint8_t bytes[kRelayConnectSize];
    WriteRelayConnect(bytes, c.networkId, c.sourceId, c.nodeId, c.id);
    const Slot& slot = m_Slots[c.id];
    NetSendDatagram(bytes, sizeof(bytes), reinterpret_cast<const sockaddr*>(&slot.address), slot.addressLength);
    NetAddTimer(TimerList::Connect, c, m_Topology.DefaultConfig.RelayRetryInterval);
}

// Sends a system message to the peer, putting the relay prefix in front when the path goes through
// a relay. User packets do not pass here, as NetFlush writes the prefix into the packet itself.
void TransportHost::NetSendToPeer(const Connection& c, const uint8_t* data, size_t size)
{
    const Slot& slot = m_Slots[c.id];
    if (c.relayState != RelayEstablished)
    {
        NetSendDatagram(data, size, reinterpret_cast<const sockaddr*>(&slot.address), slot.addressLength);
        return;
    }
    // Sized for the relayed connect request; a message that does not fit behind the prefix is not
    // sent.
    uint8_t bytes[kRelayPrefixSize + kRelayedConnectRequestSize];
    if (size > sizeof(bytes) - kRelayPrefixSize)
        return;
    WriteRelayPrefix(bytes, c.localSlot, c.peerSlot);
    std::memcpy(bytes + kRelayPrefixSize, data, size);
    NetSendDatagram(bytes, size + kRelayPrefixSize, reinterpret_cast<const sockaddr*>(&slot.address), slot.addressLength);
}

// Sends one connect request and sets the timer for the next, until the peer's ping arrives and
// NetHandlePing cancels the timer. Setting started keeps NetUpdate from resetting the connection
// and beginning again while the request is under way.
void TransportHost::NetSendConnectRequest(Connection& c, QornTime now)
{
    c.started = true;
    if (c.relayState == RelayAsking)
    {
        NetAskRelay(c, now);
        return;
    }
    if (c.attemptsLeft > 0)
        --c.attemptsLeft;
    // Counted before sending, as for the relay: with MaxConnectionAttempt 4, three requests leave
    // and the fourth turn reports ErrTimeout.
    if (c.attemptsLeft == 0)
    {
        printf_console("Log: cannot connect after %d attempt address {%s}\n", c.config->MaxConnectionAttempt, NetAddressText(c).c_str());
        NetDisconnect(c, ErrTimeout, now);
        return;
    }
    RelayedConnectRequest request;
    request.request.header.packetId = ++c.packetId;
    request.request.header.sessionId = c.ownSession;
    request.request.header.senderConnectionId = c.id;
    request.request.header.receiverConnectionId = c.remoteId;
    request.request.checksum = c.config->ConfigChecksum;
    uint8_t bytes[kRelayedConnectRequestSize];
    if (c.relayState == RelayEstablished)
    {
        request.localSlot = c.localSlot;
        request.peerSlot = c.peerSlot;
        request.networkId = c.networkId;
        NetSendToPeer(c, bytes, WriteRelayedConnectRequest(bytes, request));
    }
    else
        NetSendToPeer(c, bytes, WriteConnectRequest(bytes, request.request));
    NetAddTimer(TimerList::Connect, c, c.config->ConnectTimeout);
}

// Keeps the connection alive and lets the peer measure the round trip. It returns the peer's clock
// from its last ping and how long ago that ping came: a ping stamped 5000 that arrived at 200 is
// answered at 260 with 5000 and a delay of 60. Before the first ping both are 0, and the peer
// takes no sample.
void TransportHost::NetSendPing(Connection& c, QornTime now)
{
    PingMessage ping;
    ping.header.packetId = ++c.packetId;
    ping.header.sessionId = c.ownSession;
    ping.header.senderConnectionId = c.id;
    ping.header.receiverConnectionId = c.remoteId;
    ping.sentTime = now;
    ping.lastReceivedTime = c.peerClock;
    ping.delay = c.peerClock == 0 ? 0 : now - c.peerClockArrival;
    ping.overflowDrop = c.ownOverflow;
    ping.networkDrop = c.ownNetwork;
    // The peer compares this with its own session and ignores pings meant for an earlier
    // connection of its slot.
    ping.receiverSessionId = c.remoteSession;
    uint8_t bytes[kPingSize];
    WritePing(bytes, ping);
    NetSendToPeer(c, bytes, sizeof(bytes));
}

// Runs once per ping period: it checks for a timeout, turns the period's counts into the loss
// figures the ping carries, sends the ping and sets the next timer. In the other slot states it
// returns without a new timer, so the pings stop.
void TransportHost::NetPingTimer(Connection& c, QornTime now)
{
    const uint32_t state = m_Slots[c.id].state.load(std::memory_order_seq_cst);
    if (state != ConnectRequested && state != ConnectPending && state != Connected && state != Accepting)
        return;
    // Two ways to time out: nothing heard for DisconnectTimeout, or a smoothed round trip longer
    // than that.
    if (IsAfter(now, c.lastReceive + c.config->DisconnectTimeout) || c.rtt.smoothed > c.config->DisconnectTimeout)
    {
        printf_console("Log: connection {%d} has been disconnected by timeout; address {%s}\n", c.id, NetAddressText(c).c_str());
        NetDisconnect(c, ErrTimeout, now);
        return;
    }
    if (c.bytesReceived > 0)
    {
        // The share of received bytes that found no room, in percent: 250 of 1000 give 25. The
        // product is taken in 64 bits, since a byte count times 100 could overflow 32.
        c.ownOverflow = static_cast<uint8_t>(std::min<uint64_t>(100, uint64_t(c.bytesDropped) * 100 / c.bytesReceived));
        c.bytesDropped = c.bytesReceived = 0;
    }
    else
        c.ownOverflow = 0;
    // The loss is judged only after more than 100 expected packets. Until then the last figure
    // stands and the counts go on growing, so a single lost packet does not look like heavy loss.
    // Three lost of 150 give 2.
    if (c.duplicates.Expected() > 100)
    {
        c.ownNetwork = static_cast<uint8_t>(std::min<uint64_t>(100, uint64_t(c.duplicates.Lost()) * 100 / c.duplicates.Expected()));
        c.duplicates.ResetCounts();
    }
    c.sentLastPeriod.store(c.sentThisPeriod, std::memory_order_relaxed);
    c.receivedLastPeriod.store(c.receivedThisPeriod, std::memory_order_relaxed);
    c.sentThisPeriod = c.receivedThisPeriod = 0;
    NetSendPing(c, now);
    uint32_t timeout = c.config->PingTimeout;
    // A connection being accepted pings at the shorter interval until it completes, without using
    // up its allowance. Afterwards the next 32 pings keep the shorter interval, which gives the
    // round-trip figures a quick start.
    if (state == Accepting)
        timeout = c.config->ReducedPingTimeout;
    else if (c.reducedPingsLeft > 0)
    {
        --c.reducedPingsLeft;
        timeout = c.config->ReducedPingTimeout;
    }
    NetAddTimer(TimerList::Ping, c, timeout);
}

bool TransportHost::NetIsDuplicate(Connection& c, uint16_t packetId)
{
    // The window's count is cleared at each loss report, so the lasting total for
    // GetLostPacketCount is built from the difference one packet makes.
    const uint32_t lostBefore = c.duplicates.Lost();
    if (c.duplicates.IsDuplicate(packetId))
        return true;
    const uint32_t lostAfter = c.duplicates.Lost();
    if (lostAfter > lostBefore)
    {
        // The gap of a jump counts, bounded like the id distance.
        c.totalLost += std::min<uint32_t>(lostAfter - lostBefore, 32767);
        c.lostPublished.store(c.totalLost, std::memory_order_relaxed);
    }
    return false;
}

// Starts duplicate filtering at the packet that completed the connection, so a repeat of it is
// recognised. The state is stored before the event is queued, since PollNext reads it to tell a
// connect from a disconnect.
void TransportHost::NetCompleteConnection(Connection& c, uint16_t packetId)
{
    c.duplicates.Enable(packetId);
    SetState(m_Slots[c.id].state, ConnectPending);
    NetQueueConnectionEvent(c.id);
}

// Reads up to budget datagrams and returns how many came. User packets are handled as they are
// read; connect requests, disconnects and pings wait for NetProcessQueued after the loop. All
// datagrams of a step share one arrival time.
uint32_t TransportHost::NetReceiveStep(uint32_t budget)
{
    if (!m_Socket)
        return 0;
    const QornTime now = GetQornTime();
    MessageBus& bus = m_Buses.received;
    uint32_t taken = 0;
    while (taken < budget)
    {
        // The receive writes the address in place and its tail is cleared
        // after, so a read that finds nothing costs no clearing.
        PacketBuffer* packet = bus.TakeAsTaker(m_Buses.receiving);
        const bool spare = packet == nullptr;
        sockaddr_storage dropped;
        sockaddr_storage& from = spare ? dropped : packet->address;
        socklen_t fromLength = sizeof(from);
        // Without a free buffer the datagram is still read, into the spare,
        // so the socket drains, and dropped.
        uint8_t* target = spare ? m_Spare.data() : packet->Data();
        // Announcements may be as long as MaxPacketSize, so the whole block is offered.
        const size_t targetSize = spare ? m_Spare.size() : packet->capacity;
        const int length = m_Socket->RecvFrom(target, targetSize, reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (length <= 0)
        {
            // The block was taken before it was known whether a datagram was waiting, so an empty
            // read hands it straight back.
            if (packet != nullptr)
                bus.UntakeAsTaker(packet, m_Buses.receiving);
            break;
        }
        ++taken;
        if (spare)
        {
            printf_console("Error: insufficient buffers number for received messages\n");
            continue;
        }
        if (fromLength < sizeof(from))
            std::memset(reinterpret_cast<uint8_t*>(&from) + fromLength, 0, sizeof(from) - fromLength);
        packet->length = static_cast<uint16_t>(length);
        packet->addressLength = fromLength;
        NetDispatch(packet, now);
        // Drops only this loop's reference. Records and waiting system datagrams have taken their
        // own, and the block returns to the bus when the last one goes.
        bus.ReleaseAsTaker(packet, m_Buses.receiving);
    }
    NetProcessQueued(now);
    return taken;
}

// Connect requests are handled first, then disconnects, then pings, whatever order they came in.
// Each entry holds a reference taken by NetDispatch, which is released here once the handler is
// done.
void TransportHost::NetProcessQueued(QornTime now)
{
    for (QueuedSystem& queued : m_ConnectRequests)
    {
        NetHandleConnectRequest(queued.packet, now);
        ReleasePacket(queued.packet);
    }
    m_ConnectRequests.clear();
    for (QueuedSystem& queued : m_Disconnects)
    {
        NetHandleDisconnect(queued.packet, now);
        ReleasePacket(queued.packet);
    }
    m_Disconnects.clear();
    for (QueuedSystem& queued : m_Pings)
    {
        NetHandlePing(queued.packet, queued.arrival);
        ReleasePacket(queued.packet);
    }
    m_Pings.clear();
}

// Sorts a datagram by its content. Reading the type at data[2] relies on ClassifyDatagram calling
// a datagram System only if it is long enough for that byte.
void TransportHost::NetDispatch(PacketBuffer* packet, QornTime now)
{
    const uint8_t* data = packet->Data();
    const size_t size = packet->length;
    switch (ClassifyDatagram(data, size, m_Derived.connectionCount))
    {
    case DatagramKind::Dropped: return;
    case DatagramKind::User: NetHandleUserPacket(packet, now); return;
    case DatagramKind::System: break;
    }
    // Relay replies and discovery broadcasts have no full system header.
    switch (data[2])
    {
    case kSystemRelayConnect: NetHandleRelayReply(data, size, now); return;
    case kSystemRelayDisconnect: NetHandleRelayDisconnect(data, size); return;
    case kSystemBroadcast: NetHandleBroadcast(packet); return;
    default: break;
    }
    SystemHeader header;
    if (!ReadSystemHeader(data, size, header))
    {
        printf_console("Warning: received system packet has size less than system message header, possible hack attack\n");
        return;
    }
    std::vector<QueuedSystem>* list = nullptr;
    size_t limit = 0;
    switch (header.type)
    {
    case kSystemConnectRequest:
    case kSystemRelayedConnectRequest: list = &m_ConnectRequests, limit = kMaxConnectRequests; break;
    case kSystemDisconnect: list = &m_Disconnects, limit = kMaxDisconnects; break;
    case kSystemPing: list = &m_Pings, limit = kMaxPings; break;
    default: printf_console("Warning: received unknown type of system request\n"); return;
    }
    // A full list drops the datagram. Connect requests and pings are repeated by the sender's
    // timers, and after a dropped disconnect the timeout in NetPingTimer ends the connection.
    if (list->size() >= limit)
        return;
    // NetReceiveStep releases its own reference as soon as this returns, so the list needs one.
    RetainPacket(packet);
    list->push_back({packet, now});
}

// Finds the connection a system message is meant for, or answers false when the slot is in no
// state to take one. While remoteSession is 0 any session is let through, because a requesting
// connection learns the peer's session from the first ping; from then on the session must match.
bool TransportHost::NetSystemTarget(const SystemHeader& header, Connection*& out)
{
    if (header.receiverConnectionId >= m_Derived.connectionCount)
    {
        printf_console("Warning: received system packet has wrong connection id\n");
        return false;
    }
    if (header.receiverConnectionId == 0)
        return false;
    Connection& c = m_Connections[header.receiverConnectionId];
    const uint32_t state = m_Slots[c.id].state.load(std::memory_order_seq_cst);
    if (state == SlotFree || state == DisconnectRequested || state == DisconnectPending || state == SlotReserved)
        return false;
    if (c.remoteSession != 0 && c.remoteSession != header.sessionId)
    {
        printf_console("Warning: received system packet belongs to wrong session\n");
        return false;
    }
    out = &c;
    return true;
}

// Accepts or refuses an incoming connection. It claims a free default slot first, since special
// slots are for outgoing use, and a refused request has to free it again. An accepted one is
// answered with a ping and waits in Accepting until a ping or user packet from the requester shows
// that the answer arrived.
void TransportHost::NetHandleConnectRequest(PacketBuffer* packet, QornTime now)
{
    RelayedConnectRequest relayedRequest;
    bool relayed = false;
    if (!ReadAnyConnectRequest(packet->Data(), packet->length, relayedRequest, relayed))
        return;
    const ConnectRequest& request = relayedRequest.request;
    if (request.header.receiverConnectionId >= m_Derived.connectionCount)
    {
        printf_console("Warning: received system packet has wrong connection id\n");
        return;
    }
    const uint32_t specials = static_cast<uint32_t>(m_Topology.SpecialConfigs.size());
    uint32_t id = 0;
    for (uint32_t candidate = specials + 1; candidate < m_Slots.size(); ++candidate)
        if (ClaimFree(m_Slots[candidate].state))
        {
            id = candidate;
            break;
        }
    if (id == 0)
    {
        printf_console("Warning: no free slot for incoming connection\n");
        return;
    }
    Connection& c = m_Connections[id];
    Slot& slot = m_Slots[id];
    const uint8_t refusal = ConnectRequestRefusal(request.version, request.checksum, c.config->ConfigChecksum);
    if (refusal != 0)
    {
        SetState(slot.state, SlotFree);
        DisconnectMessage answer;
        answer.header.receiverConnectionId = request.header.senderConnectionId;
        answer.reason = refusal;
        uint8_t bytes[kRelayPrefixSize + kDisconnectSize];
        size_t offset = 0;
        if (relayed)
        {
            // The requester's slots are named from its own side, so for the way back the two
            // change places.
            WriteRelayPrefix(bytes, relayedRequest.peerSlot, relayedRequest.localSlot);
            offset = kRelayPrefixSize;
        }
        WriteDisconnect(bytes + offset, answer);
        NetSendDatagram(bytes, offset + kDisconnectSize, reinterpret_cast<const sockaddr*>(&packet->address), packet->addressLength);
        return;
    }
    // Whatever a previous connection of the slot left queued goes now.
    NetReleaseConnectionMessages(c);
    // Has to come before the lines below: it sets overhead, remoteId, remoteSession and the relay
    // fields back, which are then filled from the request.
    NetReset(c, now);
    c.lastReceive = now;
    slot.address = packet->address;
    slot.addressLength = packet->addressLength;
    // Completes the overhead NetReset began with the UDP and own header: 20 more for an IPv4 peer,
    // 40 for IPv6.
    c.overhead += AddressOverhead(slot.address);
    c.remoteId = request.header.senderConnectionId;
    c.remoteSession = request.header.sessionId;
    if (relayed)
    {
        // The accepting side mirrors the requester's slots.
        c.relayState = RelayEstablished;
        c.localSlot = relayedRequest.peerSlot;
        c.peerSlot = relayedRequest.localSlot;
        c.networkId = relayedRequest.networkId;
        c.publishedPeerSlot.store(c.peerSlot, std::memory_order_release);
    }
    // The slot is still reserved here: the main thread reads these once connected.
    slot.relay = {};
    slot.relay.relayed = relayed;
    slot.relay.networkId = c.networkId;
    // This ping is the acceptance: it carries the requester's session back, which NetHandlePing on
    // the other side demands before it completes the connection.
    NetSendPing(c, now);
    NetAddTimer(TimerList::Ping, c, c.config->MinUpdateTimeout);
    // Stored last, with the address, ids and timer already in place.
    SetState(slot.state, Accepting);
}

void TransportHost::NetHandleDisconnect(PacketBuffer* packet, QornTime now)
{
    DisconnectMessage message;
    if (!ReadDisconnect(packet->Data(), packet->length, message))
        return;
    Connection* c = nullptr;
    if (!NetSystemTarget(message.header, c))
        return;
    const TransportError error = DisconnectReasonError(message.reason);
    NetDisconnect(*c, error, now);
}

// Handles a ping from the peer: it completes a connection still being made, takes a round-trip
// sample, and adapts the send interval to the loss the peer reports. The arrival time kept with
// the queued ping is used throughout, so waiting in the list does not lengthen the measured trip.
void TransportHost::NetHandlePing(PacketBuffer* packet, QornTime arrival)
{
    SystemHeader header;
    if (!ReadSystemHeader(packet->Data(), packet->length, header))
        return;
    Connection* target = nullptr;
    if (!NetSystemTarget(header, target))
        return;
    Connection& c = *target;
    if (NetIsDuplicate(c, header.packetId))
    {
        printf_console("Warning: Packet has been already received, connection {%d}\n", c.id);
        return;
    }
    c.lastReceive = arrival;
    PingMessage ping;
    if (!ReadPing(packet->Data(), packet->length, ping))
        return;
    // A ping for another session of this slot must neither complete the connection nor feed the
    // round-trip figures.
    if (ping.receiverSessionId != c.ownSession)
        return;
    const uint32_t state = m_Slots[c.id].state.load(std::memory_order_seq_cst);
    // The first valid ping completes either side. The requester learns the peer's id and session
    // here; the accepting side already has them from the request.
    if (state == ConnectRequested || state == Accepting)
    {
        // Retires the connect or early ping timer still in the wheel, so that NetAddTimer below
        // accepts the new one.
        ++c.timerGeneration;
        c.timer = TimerList::None;
        if (c.remoteId == 0)
            c.remoteId = header.senderConnectionId;
        if (c.remoteSession == 0)
            c.remoteSession = header.sessionId;
        // Only a direct requester still lacks the IP header's share. The accepting side added it
        // with the request, and a relayed requester got it in NetUpdate.
        if (state == ConnectRequested && c.relayState == RelayNone)
            c.overhead += AddressOverhead(m_Slots[c.id].address);
        // From now on user packets start with the relay prefix, so both the header's place and the
        // sizes move by its length.
        if (c.relayState == RelayEstablished)
        {
            c.headerOffset = kRelayPrefixSize;
            c.headerSize += kRelayPrefixSize;
            c.overhead += kRelayPrefixSize;
        }
        // Answering at once gives the accepting side the ping it waits for, without a further ping
        // period.
        NetSendPing(c, arrival);
        NetAddTimer(TimerList::Ping, c, c.config->ReducedPingTimeout);
        NetCompleteConnection(c, header.packetId);
    }
    c.peerClock = ping.sentTime;
    c.peerClockArrival = arrival;
    c.peerOverflow = ping.overflowDrop;
    c.peerNetwork = ping.networkDrop;
    if (ping.lastReceivedTime != 0)
    {
        ApplyRoundTripSample(c.rtt, arrival, ping.lastReceivedTime, ping.delay, ping.sentTime);
        // Smoothed time and offset are published before the flag, whose release store lets
        // GetRemoteDelay trust that the offset is there.
        c.smoothedRtt.store(c.rtt.smoothed, std::memory_order_relaxed);
        c.clockOffset.store(c.rtt.clockOffset, std::memory_order_relaxed);
        c.hasRttSample.store(true, std::memory_order_release);
    }
    c.sendInterval = AdaptSendInterval(c.sendInterval, c.peerOverflow, c.peerNetwork, c.config->OverflowDropThreshold,
                                       c.config->NetworkDropThreshold, c.config->MinUpdateTimeout);
    // Growing loss stretches the interval step by step; once it exceeds DisconnectTimeout the
    // connection is ended as timed out.
    if (c.sendInterval > c.config->DisconnectTimeout)
        NetDisconnect(c, ErrTimeout, arrival);
}

// Takes over the record either way: it is queued for the main thread, or released with its bytes
// counted as dropped. Those bytes enter the overflow percentage of the next ping, which makes the
// peer send more slowly.
bool TransportHost::NetDeliver(Connection& c, TransportEvent* event)
{
    if (!m_Received->Push(event))
    {
        c.bytesDropped += event->length;
        m_ReceivedEvents.Release(event);
        return false;
    }
    return true;
}

// Turns one user packet into records for the main thread. It checks session and duplicates,
// applies the acknowledgements, then runs each message through the pool, the receive window and
// the sequence check. The connection id is used as an index at once, so ClassifyDatagram must
// already have held it against the connection count.
void TransportHost::NetHandleUserPacket(PacketBuffer* packet, QornTime now)
{
    const uint8_t* data = packet->Data();
    const size_t size = packet->length;
    const uint16_t id = ReadBE16(data);
    Connection& c = m_Connections[id];
    Slot& slot = m_Slots[id];
    const uint32_t state = slot.state.load(std::memory_order_seq_cst);
    if (state != ConnectPending && state != Connected && state != Accepting)
        return;
    const uint16_t packetId = ReadBE16(data + 2);
    // The session is checked before anything else: a forged packet must not
    // complete a connection being accepted.
    if (ReadBE16(data + 4) != c.remoteSession)
    {
        printf_console("Warning: received user packet belongs to wrong session\n");
        return;
    }
    // User data shows that the requester has completed, even if its ping was lost, so the
    // connection completes here too. The duplicate check is left out on this path: the window has
    // just been started at this very id and would call it a repeat.
    if (state == Accepting)
    {
        ++c.timerGeneration;
        c.timer = TimerList::None;
        NetAddTimer(TimerList::Ping, c, c.config->ReducedPingTimeout);
        NetCompleteConnection(c, packetId);
    }
    else if (NetIsDuplicate(c, packetId))
    {
        printf_console("Warning: Packet has been already received, connection {%d}\n", c.id);
        return;
    }
    c.bytesReceived += static_cast<uint32_t>(size);
    ++c.receivedThisPeriod;
    c.lastReceive = now;
    UserPacketHeader header;
    const PacketReadResult result = ReadUserPacket(data, size, id, c.config->AcksType, c.config->Channels, header, m_Messages);
    if (result != PacketReadResult::Ok)
    {
        NetDisconnect(c, ErrBadMessage, now);
        return;
    }
    if (c.config->AcksType != kAcksNone)
    {
        c.sendWindow->ApplyAcknowledgements(header.ackBase, header.ackMask, c.id, m_Acknowledged);
        for (uint16_t acknowledged : m_Acknowledged)
        {
            // The table has 64 places, so ids 5 and 69 share one. The full id is compared to make
            // sure the acknowledged message is the one stored. Clearing the place also retires its
            // resend timer, which finds no matching record when it fires.
            TransportEvent*& entry = c.inFlight[acknowledged % 64];
            if (entry != nullptr && entry->reliableId == acknowledged)
            {
                m_NetReleases.Release(m_SentEvents, entry);
                entry = nullptr;
            }
        }
        m_NetReleases.Flush();
    }
    // The packet's references for its messages and the delivered count are
    // taken and published once per packet rather than per message: the
    // caller holds a reference throughout, so the spare ones can go back
    // with a plain subtraction.
    struct PacketTally
    {
        PacketBuffer* packet;
        TransportCounters& counters;
        uint32_t spareReferences;
        uint32_t delivered = 0;
        ~PacketTally()
        {
            // Runs on the early returns as well. Five messages sharing one record reserve five
            // references, use one and give four back here.
            if (spareReferences > 0)
                packet->references.fetch_sub(spareReferences, std::memory_order_acq_rel);
            if (delivered > 0)
                counters.received.fetch_add(delivered, std::memory_order_relaxed);
        }
    } tally{packet, m_Counters, static_cast<uint32_t>(m_Messages.size())};
    // Reserved before any record is pushed, because the main thread may release a record at once
    // and its reference has to exist by then.
    if (tally.spareReferences > 0)
        packet->references.fetch_add(tally.spareReferences, std::memory_order_relaxed);
    // Messages that go straight to the main thread share one record for the
    // datagram, their places in the block's table, while the pool still
    // counts each. A message kept back (latest state, reordering) or the
    // table's end hands the record over first, so the queue's order stays
    // that of the messages.
    MessageBus* bus = packet->bus;
    PackedMessage* const table = bus->TableEntries() > 0 ? bus->Table(packet) : nullptr;
    const uint32_t tableEntries = bus->TableEntries();
    uint32_t tableUsed = 0;
    TransportEvent* packed = nullptr;
    uint32_t packedBytes = 0;
    const auto handOver = [&]() {
        if (packed == nullptr)
            return;
        const uint32_t count = packed->messageCount;
        if (m_Received->Push(packed))
            tally.delivered += count;
        else
        {
            c.bytesDropped += packedBytes;
            // The record covers count messages: Release returns its own place in the pool, and the
            // other count - 1, claimed one by one, are returned here.
            m_ReceivedEvents.UnclaimAsTaker(count - 1);
            m_ReceivedEvents.Release(packed);
        }
        packed = nullptr;
        packedBytes = 0;
    };
    for (const ReceivedMessage& message : m_Messages)
    {
        NetChannel& channel = c.channels[message.header.channel];
        if (message.header.combined && message.payloadSize > 0)
        {
            // A sub-message running past its message closes the connection.
            if (!SplitCombinedMessage(message.payload, message.payloadSize, c.config->MaxCombinedReliableMessageSize, c.id, m_SubMessages))
            {
                handOver();
                NetDisconnect(c, ErrBadMessage, now);
                return;
            }
        }
        // Latest-state and reordered messages may wait or be replaced on their own, so they need a
        // record each. Once the table is full the remaining messages get their own records too.
        const bool direct = (channel.flags & kQosLatestState) == 0 && channel.qos != QosReliableSequenced && tableUsed < tableEntries;
        if (!direct)
            handOver();
        // The record first: a message that finds none is skipped before the
        // receive window sees it, so a reliable one is sent again.
        TransportEvent* event = nullptr;
        if (direct && packed != nullptr)
        {
            // The message joins the open record, so it needs no new one, only its place in the
            // pool's budget.
            if (!m_ReceivedEvents.ClaimAsTaker())
            {
                c.bytesDropped += static_cast<uint32_t>(message.payloadSize);
                continue;
            }
        }
        else
        {
            event = m_ReceivedEvents.TakeAsTaker(false, m_NetReceivedRecords);
            if (event == nullptr)
            {
                c.bytesDropped += static_cast<uint32_t>(message.payloadSize);
                continue;
            }
        }
        // A message refused from here on gives back its record or its claim.
        const auto refuse = [&]() {
            if (event != nullptr)
                m_ReceivedEvents.Release(event);
            else
                m_ReceivedEvents.UnclaimAsTaker(1);
        };
        if (channel.flags & kQosReliable)
        {
            const ReceiveVerdict verdict = c.receiveWindow->Accept(message.header.reliableId);
            // A duplicate is acknowledged again too, as the peer only repeats a message whose
            // acknowledgement it has not seen. The countdown lets up to three packets leave for
            // acknowledgement alone, each once AckDelay has passed.
            if (verdict == ReceiveVerdict::New || verdict == ReceiveVerdict::Duplicate)
                c.ackCountdown = 3;
            if (verdict != ReceiveVerdict::New)
            {
                refuse();
                continue;
            }
        }
        if ((channel.flags & (kQosLatestState | kQosSequenced)) != 0 && channel.qos != QosReliableSequenced)
        {
            // The first message after a reset is taken whatever its sequence number; later ones
            // must be newer than the last one accepted.
            if (channel.receivedAny && !SerialNewer8(message.header.sequence, channel.receiveSequence))
            {
                refuse();
                continue;
            }
            channel.receivedAny = true;
            channel.receiveSequence = message.header.sequence;
        }
        if (direct)
        {
            if (packed == nullptr)
            {
                --tally.spareReferences;
                packed = event;
                packed->stamp = m_Stamp;
                packed->connectionId = c.id;
                packed->buffer = packet;
                // The place of the first entry in the block's table, from which PollNext starts
                // reading; a datagram may give several shared records when other messages come
                // between.
                packed->offset = static_cast<uint16_t>(tableUsed);
            }
            PackedMessage& entry = table[tableUsed++];
            // Distances are measured from the datagram's start, since PollNext adds them to the
            // block's data.
            entry.offset = static_cast<uint16_t>(message.payload - data);
            entry.length = static_cast<uint16_t>(message.payloadSize);
            entry.channelId = message.header.channel;
            entry.combined = message.header.combined;
            entry.fragmentId = message.header.fragmentId;
            entry.fragmentCount = message.header.fragmentCount;
            entry.fragmentIndex = message.header.fragmentIndex;
            ++packed->messageCount;
            packedBytes += static_cast<uint32_t>(message.payloadSize);
            continue;
        }
        --tally.spareReferences;
        event->stamp = m_Stamp;
        event->connectionId = c.id;
        event->channelId = message.header.channel;
        event->combined = message.header.combined;
        event->buffer = packet;
        event->offset = static_cast<uint16_t>(message.payload - data);
        event->length = static_cast<uint16_t>(message.payloadSize);
        event->fragmentId = message.header.fragmentId;
        event->fragmentCount = message.header.fragmentCount;
        event->fragmentIndex = message.header.fragmentIndex;
        if (channel.flags & kQosLatestState)
        {
            // The same scheme as in PushRecord, in the other direction: if an older state was
            // still unread its empty record is already queued, so the older state is released and
            // nothing new is pushed.
            if (TransportEvent* older = slot.receiveLatest[message.header.channel].Exchange(event))
            {
                m_ReceivedEvents.Release(older);
                continue;
            }
            TransportEvent* placeholder = m_ReceivedEvents.TakeAsTaker(true, m_NetReceivedRecords);
            placeholder->stamp = m_Stamp;
            placeholder->connectionId = c.id;
            placeholder->channelId = message.header.channel;
            tally.delivered += NetDeliver(c, placeholder) ? 1 : 0;
            continue;
        }
        if (channel.qos == QosReliableSequenced)
        {
            // Records wait here until the messages before them have come. If 5 arrives before 4 it
            // stays in the buffer, and the arrival of 4 then delivers both in order. A message the
            // buffer refuses is released.
            if (!channel.reorder->Put(message.header.sequence, event))
            {
                m_ReceivedEvents.Release(event);
                continue;
            }
            while (std::optional<TransportEvent*> ready = channel.reorder->Take())
                tally.delivered += NetDeliver(c, *ready) ? 1 : 0;
            continue;
        }
        tally.delivered += NetDeliver(c, event) ? 1 : 0;
    }
    // Hands over the messages gathered since the last break; until this push the main thread has
    // seen none of them.
    handOver();
}

// Opens a packet if none is being built. Its length starts at headerSize, so messages are appended
// behind a gap that NetFlush fills with the relay prefix and header. The packet stays open between
// calls, and resent messages collect in it before the next tick.
bool TransportHost::NetEnsurePacket(Connection& c)
{
    if (c.packet != nullptr)
        return true;
    c.packet = m_Buses.packets.TakeAsTaker(m_Buses.building);
    if (c.packet == nullptr)
        return false;
    c.packet->length = static_cast<uint16_t>(c.headerSize);
    return true;
}

// True when acknowledgements are owed and none has gone out for AckDelay; it lets a packet without
// messages be sent.
bool TransportHost::NetAckDue(Connection& c, QornTime now) const
{
    return c.config->AcksType != kAcksNone && c.ackCountdown > 0 && IsAfter(now, c.lastAckTime + c.config->AckDelay);
}

// Writes the header into the open packet and sends it. Packet id and acknowledgements are filled
// in only now, so ids follow the sending order and the peer gets the newest receive window, even
// if the packet was opened much earlier.
void TransportHost::NetFlush(Connection& c, QornTime now)
{
    if (c.packet == nullptr)
        return;
    if (NetAckDue(c, now))
    {
        --c.ackCountdown;
        c.lastAckTime = now;
    }
    UserPacketHeader header;
    header.connectionId = c.remoteId;
    header.packetId = ++c.packetId;
    header.sessionId = c.ownSession;
    header.ackBase = c.receiveWindow->Base();
    header.ackMask = c.receiveWindow->Mask();
    if (c.headerOffset != 0)
        WriteRelayPrefix(c.packet->Data(), c.localSlot, c.peerSlot);
    WriteUserPacketHeader(c.packet->Data() + c.headerOffset, header, c.config->AcksType);
    // Tokens are thousandths of a byte, hence the factor. Taking the smaller of the two keeps the
    // unsigned count from wrapping below zero.
    if (c.bucketCapacity != 0)
        c.bucketTokens -= std::min<uint64_t>(c.bucketTokens, uint64_t(c.headerSize) * 1000);
    ++c.sentThisPeriod;
    // A packet no longer than prefix and base header carries neither messages nor
    // acknowledgements, so it is dropped instead of sent.
    if (c.packet->length > c.headerOffset + kUserPacketBaseHeaderSize)
    {
        const Slot& slot = m_Slots[c.id];
        if (!NetSendDatagram(c.packet->Data(), c.packet->length, reinterpret_cast<const sockaddr*>(&slot.address), slot.addressLength))
            printf_console("Error: sent failed\n");
    }
    m_Buses.packets.ReleaseAsTaker(c.packet, m_Buses.building);
    c.packet = nullptr;
}

// Tries to write one message into the open packet. After Added or Released the event is null and
// taken care of; after the other results the caller still owns it and keeps it as pending. The
// tests that make a message wait come before sequence and reliable ids are drawn, so waiting
// leaves no gap in the numbering.
TransportHost::AddResult TransportHost::NetAddMessage(Connection& c, TransportEvent*& event, QornTime now)
{
    Slot& slot = m_Slots[c.id];
    if (event->channelId >= c.channels.size())
    {
        m_NetReleases.Release(m_SentEvents, event);
        event = nullptr;
        return AddResult::Released;
    }
    NetChannel& channel = c.channels[event->channelId];
    if ((channel.flags & kQosLatestState) && event->buffer == nullptr)
    {
        // The queued record was only a sign; the newest state is taken now, as late as possible,
        // and becomes the event, also for the caller if it has to wait.
        TransportEvent* latest = slot.sendLatest[event->channelId].Take();
        m_NetReleases.Release(m_SentEvents, event);
        event = latest;
        if (event == nullptr)
            return AddResult::Released;
    }
    // Charged once the message is written, so a message that waits for
    // room in the window or packet costs nothing.
    const uint64_t charge = uint64_t(event->length) * 1000;
    if (c.bucketCapacity != 0)
    {
        // Milliseconds times bytes per second give thousandths of a byte: 50 ms at 20000 bytes per
        // second add 1000000, enough for 1000 bytes. The sum is capped at the capacity, so an idle
        // connection does not save up without limit.
        c.bucketTokens = std::min(c.bucketCapacity, c.bucketTokens + uint64_t(now - c.bucketRefill) * c.bucketRate);
        c.bucketRefill = now;
        // A full bucket lets any message go, so one larger than the
        // capacity does not wait forever.
        if (c.bucketTokens < charge && c.bucketTokens < c.bucketCapacity)
            return AddResult::NoTokens;
    }
    const bool reliable = (channel.flags & kQosReliable) != 0;
    if (reliable && c.sendWindow->IsFull())
        return AddResult::WindowFull;
    if (event->buffer->references.load(std::memory_order_acquire) > 1)
    {
        // A multicast buffer is shared: headers and combining write into the
        // buffer, so this connection takes its own copy.
        // Blocks gathered for release count against the bus until flushed.
        m_NetReleases.Flush();
        PacketBuffer* own = m_Buses.sent.TakeWithoutAddress();
        // Without a free block the message simply waits: WindowFull makes NetSendTick keep it as
        // pending and try again on a later tick.
        if (own == nullptr)
            return AddResult::WindowFull;
        std::memcpy(own->Data(), event->buffer->Data(), event->buffer->length);
        own->length = event->buffer->length;
        ReleasePacket(event->buffer);
        event->buffer = own;
    }
    const uint32_t space = c.config->PacketSize - c.packet->length;
    uint32_t messageSize = channel.header + event->length;
    if (messageSize > space)
        return AddResult::NoFit;

    uint8_t* bytes = event->buffer->Data();
    bool combined = false;
    if (channel.qos == QosReliable && event->length <= c.config->MaxCombinedReliableMessageSize)
    {
        const uint32_t prefix = static_cast<uint32_t>(CombinedPrefixSize(c.config->MaxCombinedReliableMessageSize));
        TransportEvent* next = slot.outgoing->Peek();
        // Only messages within the combined size join: the peer refuses a
        // longer sub-message, and its prefix could not hold the length.
        const uint16_t maxCombined = c.config->MaxCombinedReliableMessageSize;
        // Joining needs room in both the packet and this message's block for a prefix on each of
        // the two messages. The next record is only looked at here, so if it does not qualify the
        // queue is unchanged.
        if (next != nullptr && next->channelId == event->channelId && next->buffer != nullptr && next->length <= maxCombined &&
            messageSize + 2 * prefix + next->length <= space && messageSize + 2 * prefix + next->length <= event->buffer->capacity)
        {
            uint8_t* payload = bytes + channel.header;
            // Makes room for the first length prefix. Source and target overlap, which memmove
            // allows and memcpy does not. Messages of 10 and 20 bytes with a one-byte prefix
            // become 10, its bytes, 20, its bytes: 32 in all.
            std::memmove(payload + prefix, payload, event->length);
            if (prefix == 2)
                payload[0] = static_cast<uint8_t>(event->length >> 8);
            // The low byte of the length, right after the high byte when the prefix has two: 300
            // is written as 1 and 44.
            payload[prefix - 1] = static_cast<uint8_t>(event->length);
            uint32_t length = event->length + prefix;
            uint32_t appended = 1;
            while ((next = slot.outgoing->Peek()) != nullptr && next->channelId == event->channelId && next->buffer != nullptr &&
                   next->length <= maxCombined && appended < c.config->MaxCombinedReliableMessageCount &&
                   channel.header + length + prefix + next->length <= space &&
                   channel.header + length + prefix + next->length <= event->buffer->capacity)
            {
                // Popped only once it is known to fit, so the first message that does not fit
                // stays at the front and the order is kept.
                slot.outgoing->Pop();
                uint8_t* at = payload + length;
                if (prefix == 2)
                    *at++ = static_cast<uint8_t>(next->length >> 8);
                *at++ = static_cast<uint8_t>(next->length);
                std::memcpy(at, next->buffer->Data() + channel.header, next->length);
                length += prefix + next->length;
                ++appended;
                m_NetReleases.Release(m_SentEvents, next);
            }
            // From here the joined messages are one: they share one header and one reliable id,
            // and are acknowledged and resent together.
            event->length = static_cast<uint16_t>(length);
            messageSize = channel.header + length;
            combined = true;
        }
    }
    MessageHeader header;
    header.channel = event->channelId;
    header.combined = combined;
    header.length = static_cast<uint16_t>(messageSize);
    header.fragmentId = event->fragmentId;
    header.fragmentIndex = event->fragmentIndex;
    header.fragmentCount = event->fragmentCount;
    if (channel.flags & (kQosLatestState | kQosSequenced))
        header.sequence = ++channel.sendSequence;
    if (reliable)
    {
        header.reliableId = ++c.nextReliableId;
        event->reliableId = header.reliableId;
    }
    // The header goes into the message's own block, not only into the packet, so the bytes can be
    // resent later exactly as first sent, with the same ids.
    WriteMessageHeader(bytes, header, channel.qos);
    std::memcpy(c.packet->Data() + c.packet->length, bytes, messageSize);
    c.packet->length = static_cast<uint16_t>(c.packet->length + messageSize);
    if (c.bucketCapacity != 0)
        c.bucketTokens -= std::min(c.bucketTokens, charge);
    // An unreliable message is done once it is in the packet, while a reliable one is kept for
    // resending.
    if (!reliable)
    {
        m_NetReleases.Release(m_SentEvents, event);
        event = nullptr;
        return AddResult::Added;
    }
    event->written = static_cast<uint16_t>(messageSize);
    c.lastAckTime = now;
    c.sendWindow->Push(event->reliableId);
    TransportEvent*& entry = c.inFlight[event->reliableId % 64];
    m_NetReleases.Release(m_SentEvents, entry);
    entry = event;
    // Raised before the timer is added, so the new entry carries the new generation and entries
    // from an earlier use of the same record no longer match.
    ++event->generation;
    NetAddResend(c, event, channel.qos == QosAllCost ? c.config->AllCostTimeout : NetResendTimeout(c));
    event = nullptr;
    return AddResult::Added;
}

// Sends at most one packet per tick, filling it with waiting messages until one has to wait, does
// not fit, or the queue is empty.
void TransportHost::NetSendTick(Connection& c, QornTime now)
{
    if (IsAfter(c.nextSend, now))
        return;
    // Advances by one interval instead of starting from now, so late ticks are made up. With
    // nextSend 100, an interval of 10 and the clock at 135, the next four updates each send, and
    // nextSend ends at 140.
    c.nextSend += c.sendInterval;
    // The records and blocks this tick retires go back once, at its end.
    struct FlushOnExit
    {
        ReleaseBatch& batch;
        ~FlushOnExit() { batch.Flush(); }
    } flush{m_NetReleases};
    Slot& slot = m_Slots[c.id];
    if (!NetEnsurePacket(c))
    {
        printf_console("Error: Cannot allocate new packet for sending\n");
        return;
    }
    for (;;)
    {
        // The message that had to wait on an earlier tick goes before the queue, so messages keep
        // their order.
        TransportEvent* event = c.pending;
        c.pending = nullptr;
        if (event == nullptr)
            event = slot.outgoing->Pop();
        if (event == nullptr)
            break;
        const AddResult result = NetAddMessage(c, event, now);
        // The message waits, but what is already in the packet, or an acknowledgement that is due,
        // still leaves now.
        if (result == AddResult::WindowFull || result == AddResult::NoTokens)
        {
            c.pending = event;
            if (c.packet->length > c.headerSize || NetAckDue(c, now))
                NetFlush(c, now);
            return;
        }
        if (result == AddResult::NoFit)
        {
            c.pending = event;
            // In an empty packet the message had all the room there is; keeping it would block the
            // connection's queue for good.
            if (c.packet->length == c.headerSize)
            {
                // Can never fit: a configuration whose fragments outgrow the packet.
                m_NetReleases.Release(m_SentEvents, c.pending);
                c.pending = nullptr;
                continue;
            }
            NetFlush(c, now);
            return;
        }
    }
    if (c.packet->length > c.headerSize || NetAckDue(c, now))
        NetFlush(c, now);
}

// Writes an unacknowledged message into the open packet again and sets its next timer. It sends
// nothing itself: NetUpdate runs the wheel before the send ticks, so the next tick fills the rest
// of the packet and sends it.
void TransportHost::NetResendExpired(const TimerEntry& entry)
{
    Connection& c = m_Connections[entry.connectionId];
    TransportEvent* event = c.inFlight[entry.reliableId % 64];
    // entry.event is only compared, never followed, since the record may have been acknowledged
    // and reused by now. The generation and id catch a record that came back to the same place for
    // another message.
    if (event != entry.event || event == nullptr || event->generation != entry.generation || event->reliableId != entry.reliableId)
        return;
    const uint32_t state = m_Slots[c.id].state.load(std::memory_order_seq_cst);
    if (state == SlotFree || state == DisconnectRequested || state == DisconnectPending)
        return;
    const NetChannel& channel = c.channels[event->channelId];
    const uint32_t timeout = channel.qos == QosAllCost ? c.config->AllCostTimeout : NetResendTimeout(c);
    if (c.packet == nullptr && !NetEnsurePacket(c))
    {
        printf_console("Error: no free messages for send packet\n");
        return;
    }
    // The open packet is too full for this message, so it tries again after the shortest interval,
    // when a tick may have sent that packet.
    if (c.packet->length + event->written > c.config->PacketSize)
    {
        NetAddResend(c, event, c.config->MinUpdateTimeout);
        return;
    }
    std::memcpy(c.packet->Data() + c.packet->length, event->buffer->Data(), event->written);
    c.packet->length = static_cast<uint16_t>(c.packet->length + event->written);
    NetAddResend(c, event, timeout);
}

// Moves the host's registration with the relay along: repeated requests while registering,
// keep-alives once registered, and a farewell when leaving.
void TransportHost::NetRelayUpkeep(QornTime now)
{
    const uint32_t state = m_Relay.state.load(std::memory_order_seq_cst);
    const ConnectionConfig& config = m_Topology.DefaultConfig;
    const sockaddr* relay = reinterpret_cast<const sockaddr*>(&m_Relay.address);
    if (state == RelayHostRegistering)
    {
        if (!IsAfter(now, m_Relay.lastSent + config.RelayRetryInterval))
            return;
        if (m_Relay.attemptsLeft > 0)
            --m_Relay.attemptsLeft;
        // The count falls before sending, so ten attempts mean nine requests, and the tenth turn
        // ends the registration.
        if (m_Relay.attemptsLeft == 0)
        {
            uint32_t expected = RelayHostRegistering;
            // The main thread may have asked to leave since the state was read; the exchange then
            // fails and its RelayHostLeaving stands.
            m_Relay.state.compare_exchange_strong(expected, RelayHostEnded, std::memory_order_seq_cst);
            return;
        }
        m_Relay.lastSent = now;
        uint8_t bytes[kRelayConnectSize];
        // Connection id 0 marks the host's own request; the reply returns it, and
        // NetHandleRelayReply tells it from a connection's answer by that.
        WriteRelayConnect(bytes, m_Relay.networkId, m_Relay.sourceId, m_Relay.nodeId, 0);
        NetSendDatagram(bytes, sizeof(bytes), relay, m_Relay.addressLength);
    }
    else if (state == RelayHostRegistered || state == RelayHostActive)
    {
        if (!IsAfter(now, m_Relay.lastSent + config.RelayKeepAliveInterval))
            return;
        m_Relay.lastSent = now;
        uint8_t bytes[kRelayNodeMessageSize];
        WriteRelayNodeMessage(bytes, kSystemRelayKeepAlive, m_Relay.assignedNode);
        NetSendDatagram(bytes, sizeof(bytes), relay, m_Relay.addressLength);
    }
    else if (state == RelayHostLeaving)
    {
        // The farewell goes out once and is not confirmed. Without an assigned node there is
        // nothing to cancel, so only the state moves on.
        if (m_Relay.assignedNode != 0)
        {
            uint8_t bytes[kRelayNodeMessageSize];
            WriteRelayNodeMessage(bytes, kSystemRelayDisconnect, m_Relay.assignedNode);
            NetSendDatagram(bytes, sizeof(bytes), relay, m_Relay.addressLength);
            m_Relay.assignedNode = 0;
        }
        uint32_t expected = RelayHostLeaving;
        m_Relay.state.compare_exchange_strong(expected, RelayHostEnded, std::memory_order_seq_cst);
    }
}

// Takes a relay's answer, for the host's registration if the connection id is 0 and for a
// connection otherwise. It sends nothing itself: the connect timer set by NetAskRelay brings up
// the next step.
void TransportHost::NetHandleRelayReply(const uint8_t* data, size_t size, QornTime now)
{
    RelayReply reply;
    if (!ReadRelayReply(data, size, reply))
        return;
    if (reply.connectionId == 0)
    {
        if (m_Relay.state.load(std::memory_order_seq_cst) != RelayHostRegistering)
            return;
        uint32_t next = RelayHostRegistered;
        if (reply.error != 0)
        {
            printf_console("Error: host connection request failed with error code {%d}\n", reply.error);
            next = RelayHostEnded;
        }
        else if (reply.slotA != reply.slotB)
        {
            printf_console("Error: host connection request failed host nodeid assignment\n");
            next = RelayHostEnded;
        }
        else
            m_Relay.assignedNode = reply.slotA;
        // The node id is stored before the state changes, and the exchange fails if the main
        // thread has begun to leave, so its request is not overwritten.
        uint32_t expected = RelayHostRegistering;
        m_Relay.state.compare_exchange_strong(expected, next, std::memory_order_seq_cst);
        std::atomic_thread_fence(std::memory_order_seq_cst);
        return;
    }
    if (reply.connectionId >= m_Derived.connectionCount)
    {
        printf_console("Log: malformed connection packet from relay come in, connection id is not in the allowed range\n");
        return;
    }
    Connection& c = m_Connections[reply.connectionId];
    Slot& slot = m_Slots[c.id];
    // Only a connection that asked a relay takes its answers; a free or
    // directly connected slot is left alone.
    const uint32_t slotState = slot.state.load(std::memory_order_seq_cst);
    const bool active = slotState == ConnectRequested || slotState == ConnectPending || slotState == Connected;
    if (c.relayState == RelayNone || !active)
    {
        printf_console("Error: receive relay packet for connection {%d} which in the wrong state {%d}\n", c.id,
                       static_cast<int>(c.relayState));
        return;
    }
    if (reply.error != 0)
    {
        printf_console("Error: relay connection request for connection {%d} failed with error code {%d}\n", c.id, reply.error);
        NetDisconnect(c, slot.error.load(std::memory_order_relaxed), now);
        return;
    }
    // A repeated reply finds the path established and changes nothing. slotB is this side's slot;
    // slotA is the peer's, used only when the caller of ConnectToNetworkPeer gave none.
    if (c.relayState == RelayAsking)
    {
        c.localSlot = reply.slotB;
        if (c.peerSlot == 0)
            c.peerSlot = reply.slotA;
        c.publishedPeerSlot.store(c.peerSlot, std::memory_order_release);
        c.relayState = RelayEstablished;
    }
}

void TransportHost::NetHandleRelayDisconnect(const uint8_t* data, size_t size)
{
    uint64_t networkId = 0;
    if (!ReadRelayDisconnect(data, size, networkId))
        return;
    uint32_t state = m_Relay.state.load(std::memory_order_seq_cst);
    if (state != RelayHostRegistered && state != RelayHostActive)
    {
        printf_console("Log: host has been already disconnected\n");
        return;
    }
    // The relay ends a registration by network id, so a late message about another network leaves
    // this one alone.
    if (networkId != m_Relay.networkId)
    {
        printf_console("Log: disconnection packet for network {%llX} doesn't match host network {%llX}\n",
                       static_cast<unsigned long long>(networkId), static_cast<unsigned long long>(m_Relay.networkId));
        return;
    }
    // Compares with the state read above, so a leave requested by the main thread in between is
    // not overwritten.
    m_Relay.state.compare_exchange_strong(state, RelayHostEnded, std::memory_order_seq_cst);
}

void TransportHost::NetHandleBroadcast(PacketBuffer* packet)
{
    // Shorter than the header means no announcement, and the check also keeps the payload length
    // below from wrapping. A payload of 0 bytes is accepted.
    if (packet->length <= kBroadcastHeaderSize - 1)
        return;
    const BroadcastCredentials own =
        MakeBroadcastCredentials(m_CredentialKey.load(std::memory_order_relaxed), m_CredentialVersion.load(std::memory_order_relaxed),
                                 m_CredentialSubversion.load(std::memory_order_relaxed));
    if (std::memcmp(packet->Data() + kBroadcastCredentialsOffset, own.bytes, kBroadcastCredentialsSize) != 0)
    {
        printf_console("incoming broadcast packet has wrong credentials\n");
        return;
    }
    // An announcement into an empty pool is dropped.
    TransportEvent* event = m_ReceivedEvents.TakeAsTaker(false, m_NetReceivedRecords);
    if (event == nullptr)
        return;
    event->stamp = m_Stamp;
    // Connection 0 together with a buffer is what PollNext recognises as an announcement; it tests
    // for that before it looks at the channel.
    event->connectionId = 0;
    event->channelId = kConnectionEventChannel;
    RetainPacket(packet);
    event->buffer = packet;
    event->offset = static_cast<uint16_t>(kBroadcastHeaderSize);
    event->length = static_cast<uint16_t>(packet->length - kBroadcastHeaderSize);
    if (!m_Received->Push(event))
        m_ReceivedEvents.Release(event);
}

// One round of the network thread: relay upkeep, then due timers, then each connection's
// disconnect, connect or send work. Timers go first so that resent messages are already in the
// packets the send ticks complete.
void TransportHost::NetUpdate(QornTime now)
{
    NetRelayUpkeep(now);
    NetRunWheel(now);
    const uint32_t count = static_cast<uint32_t>(m_Connections.size());
    for (uint32_t step = 1; step < count; ++step)
    {
        // Starts one connection further each time, so when blocks run short it is not the same
        // connection that goes without. With ids 1 to 4 and m_LastVisited 2 the order is 3, 4, 1,
        // 2. A host without connections has a count of 1 and skips the loop, so the modulo by zero
        // is not reached.
        const uint32_t id = 1 + (m_LastVisited + step - 1) % (count - 1);
        Connection& c = m_Connections[id];
        Slot& slot = m_Slots[id];
        const uint32_t state = slot.state.load(std::memory_order_seq_cst);
        // The peer is told once, without waiting for an answer. NetDisconnect then queues the
        // event with ErrOk, so the caller's own Disconnect ends in an EventDisconnect without an
        // error.
        if (state == DisconnectRequested)
        {
            DisconnectMessage message;
            message.header.sessionId = c.ownSession;
            message.header.senderConnectionId = c.id;
            message.header.receiverConnectionId = c.remoteId;
            uint8_t bytes[kDisconnectSize];
            WriteDisconnect(bytes, message);
            if (slot.state.load(std::memory_order_seq_cst) == DisconnectRequested)
                NetSendToPeer(c, bytes, sizeof(bytes));
            else
                printf_console("Log: call disconnect for connection which not in proper state; connection {%d}, state {%d}\n", c.id,
                               static_cast<int>(slot.state.load()));
            NetDisconnect(c, ErrOk, now);
        }
        else if (state == ConnectRequested && c.timer == TimerList::None && !c.started)
        {
            // A new connection: whatever a previous one of the slot left goes.
            NetReleaseConnectionMessages(c);
            // The reset clears the relay state, overhead and bucket, so the values from the
            // request are filled in after it.
            NetReset(c, now);
            c.lastReceive = now;
            const Slot::RelayRequest& relay = slot.relay;
            if (relay.relayed)
            {
                c.relayState = RelayAsking;
                c.networkId = relay.networkId;
                c.sourceId = relay.sourceId;
                c.nodeId = relay.nodeId;
                c.peerSlot = relay.peerSlot;
                c.overhead += AddressOverhead(slot.address);
                c.bucketRate = relay.bytesPerSecond;
                // Kept in thousandths of a byte, like the tokens in NetAddMessage. The bucket
                // starts full, so a new connection can send a burst right away.
                c.bucketCapacity = uint64_t(relay.bucketCapacity) * 1000;
                c.bucketTokens = c.bucketCapacity;
                c.bucketRefill = now;
            }
            NetSendConnectRequest(c, now);
        }
        else if (state == Connected)
            NetSendTick(c, now);
    }
    // Stays between 1 and count - 1; the test avoids a modulo by zero when there are no
    // connections.
    m_LastVisited = count > 1 ? (m_LastVisited % (count - 1)) + 1 : 0;
}
} // namespace qorn
