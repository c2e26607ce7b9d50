#include "Runtime/Network/Qorn/QornWebSocketHost.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Network/Qorn/QornHost.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstring>
#include <libwebsockets.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qorn
{
namespace
{
const char kProtocolName[] = "vaveduzer";
// The keep-alive: "ping" and its terminating zero.
const uint8_t kKeepAlive[] = {'p', 'i', 'n', 'g', 0};
constexpr size_t kPostPadding = 4;
constexpr int kServiceRounds = 8;
constexpr unsigned kReadBufferSize = 65536;
// Received records are shown to the main thread in groups of this many, and
// at the end of each read: the queue's shared index moves once per group,
// and the main thread, kept close behind, has few blocks out at a time.
constexpr uint32_t kPublishEvery = 64;
// How far ahead of the record it reads the main thread asks for payloads.
constexpr size_t kReadAheadRecords = 4;

void PrefetchForReading(const uint8_t* at, size_t bytes)
{
    if (bytes == 0)
        return;
    const uintptr_t last = (reinterpret_cast<uintptr_t>(at) + bytes - 1) & ~uintptr_t(63);
    for (uintptr_t line = reinterpret_cast<uintptr_t>(at) & ~uintptr_t(63); line <= last; line += 64)
        __builtin_prefetch(reinterpret_cast<const void*>(line));
}

void PublishState(std::atomic<uint32_t>& state, uint32_t value)
{
    state.store(value, std::memory_order_seq_cst);
    std::atomic_thread_fence(std::memory_order_seq_cst);
}

int Callback(lws* wsi, enum lws_callback_reasons reason, void* user, void* in, size_t length)
{
    lws_context* context = lws_get_context(wsi);
    auto* host = context != nullptr ? static_cast<WebSocketHost*>(lws_context_user(context)) : nullptr;
    return host != nullptr ? host->OnCallback(wsi, static_cast<int>(reason), user, in, length) : 0;
}

// Whether the port can be listened on: the library leaks a little of a
// context it fails to make, so a taken port is found out first.
bool CanListen(int port, const char* ip)
{
    sockaddr_storage address{};
    socklen_t length = 0;
    int family = AF_INET;
    auto* in4 = reinterpret_cast<sockaddr_in*>(&address);
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&address);
    if (ip != nullptr && inet_pton(AF_INET6, ip, &in6->sin6_addr) == 1)
    {
        family = AF_INET6;
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(static_cast<uint16_t>(port));
        length = sizeof(sockaddr_in6);
    }
    else
    {
        in4->sin_family = AF_INET;
        in4->sin_port = htons(static_cast<uint16_t>(port));
        in4->sin_addr.s_addr = htonl(INADDR_ANY);
        // A name the library would resolve is left to it.
        if (ip != nullptr && inet_pton(AF_INET, ip, &in4->sin_addr) != 1)
            return true;
        length = sizeof(sockaddr_in);
    }
    const int handle = socket(family, SOCK_STREAM, 0);
    if (handle < 0)
        return true;
    const int on = 1;
    setsockopt(handle, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    const bool bound = bind(handle, reinterpret_cast<sockaddr*>(&address), length) == 0;
    close(handle);
    return bound;
}

const lws_protocols kProtocols[] = {
    // A large receive buffer lets one service call take many frames.
    {kProtocolName, &Callback, sizeof(void*), kReadBufferSize, 0, nullptr, 0},
    {nullptr, nullptr, 0, 0, 0, nullptr, 0},
};

// Where a payload goes in a block being filled from offset on: the next
// 16-byte boundary, for the streaming copy, when its padded length fits
// there, else offset itself.
bool IsStreamed(const PacketBuffer& block, uint32_t offset, size_t payload)
{
    return payload > 0 && (reinterpret_cast<uintptr_t>(block.Data() + offset) & 15) == 0 &&
           offset + ((payload + 15) & ~size_t(15)) <= block.capacity;
}

uint32_t PayloadOffset(const PacketBuffer& block, uint32_t offset, size_t payload)
{
    const uintptr_t data = reinterpret_cast<uintptr_t>(block.Data());
    const uint32_t aligned = static_cast<uint32_t>(((data + offset + 15) & ~uintptr_t(15)) - data);
    return IsStreamed(block, aligned, payload) ? aligned : offset;
}
} // namespace

WebSocketHost::WebSocketHost(const HostTopology& topology, MessageBus& buffers)
    : m_Topology(topology.CopyForHost())
    , m_Buffers(buffers)
    , m_ReceivedEvents("ReceivedEventBus", m_Topology.ReceivedMessagePoolSize)
    , m_SentEvents("SentEventBus", m_Topology.SentMessagePoolSize)
{
    const uint32_t count = std::max<uint32_t>(m_Topology.MaxDefaultConnections, 1);
    m_Sessions = std::vector<Session>(count);
    for (uint32_t i = 0; i < count; ++i)
        m_Sessions[i].id = static_cast<uint16_t>(i);
    // Room for every record and two connection events per session.
    m_Received = std::make_unique<SpscRing<ReceivedRecord>>(m_Topology.ReceivedMessagePoolSize + 2 * count + 16);
    m_Outgoing = std::make_unique<SpscQueue<TransportEvent>>(m_Topology.SentMessagePoolSize + count + 16);
    m_FrameLimit = m_Buffers.DataCapacity() > LWS_PRE + 1 + kPostPadding ? m_Buffers.DataCapacity() - LWS_PRE - 1 - kPostPadding : 0;
    const ConnectionConfig& config = m_Topology.DefaultConfig;
    m_PingTimeout = std::max<uint32_t>(config.PingTimeout, 1);
    m_DisconnectTimeout = config.DisconnectTimeout;
    m_SlotLength = m_PingTimeout == 1 ? 1 : m_PingTimeout / 2;
    m_Ring.resize(m_DisconnectTimeout / m_SlotLength + 1);
    const uint32_t steps = std::min<uint32_t>((m_PingTimeout + m_SlotLength - 1) / m_SlotLength, static_cast<uint32_t>(m_Ring.size()) - 1);
    m_PingSteps = std::max<uint32_t>(steps, 1);
    m_Now = GetQornTime();
}

std::unique_ptr<WebSocketHost> WebSocketHost::Create(const HostTopology& topology, int port, const char* ip, MessageBus& buffers)
{
    std::unique_ptr<WebSocketHost> host(new WebSocketHost(topology, buffers));
    lws_set_log_level(LLL_ERR, nullptr);
    lws_context_creation_info info{};
    info.port = port;
    info.iface = ip;
    info.protocols = kProtocols;
    info.user = host.get();
    info.gid = -1;
    info.uid = -1;
    // The library reads a socket into this buffer, so its size bounds how
    // many frames one read brings.
    info.pt_serv_buf_size = kReadBufferSize;
    // The process keeps its own SIGPIPE handling; writes use MSG_NOSIGNAL.
    info.options = LWS_SERVER_OPTION_DISABLE_IPV6 * (ip != nullptr && std::strchr(ip, ':') == nullptr);
    host->m_Context = port < 0 || port > 65535 || !CanListen(port, ip) ? nullptr : lws_create_context(&info);
    if (host->m_Context == nullptr)
    {
        DebugStringToFile("libwebsocket init failed", 0, __FILE__, __LINE__, kError);
        return nullptr;
    }
    // Port 0 asks for a free one: read back what was bound.
    lws_vhost* vhost = lws_get_vhost_by_name(host->m_Context, "default");
    host->m_Port = vhost != nullptr ? lws_get_vhost_listen_port(vhost) : port;
    return host;
}

WebSocketHost::~WebSocketHost()
{
    if (m_Context != nullptr)
        lws_context_destroy(m_Context);
    m_Context = nullptr;
    PublishReceived(); // the closing callbacks' records
    while (const ReceivedRecord* record = m_Received->Front())
    {
        ReleaseRecord(*record);
        m_Received->PopFront();
    }
    while (TransportEvent* event = m_Outgoing->Pop())
        m_SentEvents.Release(event);
    m_NetReleases.Flush();
    m_SentEvents.GiveBack(m_MainSentRecords);
    m_Buffers.GiveBack(m_NetBlocks);
    m_Buffers.GiveBack(m_MainBlockHold);
}

uint32_t WebSocketHost::SessionState(uint16_t sessionId) const
{
    return sessionId < m_Sessions.size() ? m_Sessions[sessionId].state.load(std::memory_order_seq_cst) : static_cast<uint32_t>(SlotFree);
}

// ---------------------------------------------------------------- main thread

void WebSocketHost::ReleaseRecord(const ReceivedRecord& record)
{
    if (record.buffer != nullptr)
        ReleasePacketAsReturner(record.buffer, m_MainBlockHold);
    m_ReceivedEvents.ReturnClaimAsReturner();
}

TransportEventType WebSocketHost::Poll(uint16_t& sessionId, uint8_t& channelId, uint8_t* buffer, uint32_t size, uint32_t& received,
                                       uint8_t& error)
{
    received = 0;
    for (;;)
    {
        const ReceivedRecord* event = m_Received->Front();
        if (event == nullptr)
            return EventNothing;
        if (event->connectionId >= m_Sessions.size())
        {
            ReleaseRecord(*event);
            m_Received->PopFront();
            continue;
        }
        Session& session = m_Sessions[event->connectionId];
        sessionId = event->connectionId;
        channelId = 0;
        if (event->buffer == nullptr)
        {
            ReleaseRecord(*event);
            m_Received->PopFront();
            uint32_t expected = ConnectPending;
            if (session.state.compare_exchange_strong(expected, Connected, std::memory_order_seq_cst))
                return EventConnect;
            expected = DisconnectPending;
            if (session.state.compare_exchange_strong(expected, SlotFree, std::memory_order_seq_cst))
            {
                error = ErrOk;
                return EventDisconnect;
            }
            continue;
        }
        if (event->length > size || (buffer == nullptr && event->length > 0))
        {
            received = event->length;
            error = ErrMessageTooLong;
            return EventNothing; // the record stays for the next read
        }
        // The payloads were streamed to memory: the ones a few records on
        // are asked for now, their records' lines before them.
        m_Received->PrefetchSlot(2 * kReadAheadRecords);
        if (const ReceivedRecord* ahead = m_Received->Ahead(kReadAheadRecords); ahead != nullptr && ahead->buffer != nullptr)
            PrefetchForReading(ahead->buffer->Data() + ahead->offset, ahead->length);
        if (event->length > 0)
            std::memcpy(buffer, event->buffer->Data() + event->offset, event->length);
        received = event->length;
        channelId = event->channelId;
        ReleaseRecord(*event);
        m_Received->PopFront();
        return EventData;
    }
}

bool WebSocketHost::Send(uint16_t sessionId, uint8_t channelId, const uint8_t* data, uint32_t size, uint8_t& error)
{
    if (size > m_FrameLimit)
    {
        error = ErrMessageTooLong;
        return false;
    }
    TransportEvent* event = m_SentEvents.Take(false, &m_MainSentRecords);
    PacketBuffer* frame = event != nullptr ? m_Buffers.TakeWithoutAddress() : nullptr;
    if (frame == nullptr)
    {
        m_SentEvents.Release(event);
        error = ErrNoResources;
        return false;
    }
    uint8_t* bytes = frame->Data() + LWS_PRE;
    bytes[0] = channelId;
    if (size > 0)
        std::memcpy(bytes + 1, data, size);
    frame->length = static_cast<uint16_t>(LWS_PRE + 1 + size);
    event->connectionId = sessionId;
    event->channelId = channelId;
    event->buffer = frame;
    event->offset = LWS_PRE;
    event->length = static_cast<uint16_t>(1 + size);
    if (!m_Outgoing->Push(event))
    {
        m_SentEvents.Release(event);
        error = ErrNoResources;
        return false;
    }
    return true;
}

bool WebSocketHost::Disconnect(uint16_t sessionId, uint8_t& error)
{
    if (sessionId >= m_Sessions.size())
    {
        error = ErrBadOperation;
        return false;
    }
    uint32_t expected = Connected;
    if (!m_Sessions[sessionId].state.compare_exchange_strong(expected, DisconnectRequested, std::memory_order_seq_cst))
    {
        error = ErrBadOperation;
        return false;
    }
    // The close record: no buffer.
    TransportEvent* event = m_SentEvents.Take(true, &m_MainSentRecords);
    if (event != nullptr)
    {
        event->connectionId = sessionId;
        if (!m_Outgoing->Push(event))
            m_SentEvents.Release(event);
    }
    return true;
}

// -------------------------------------------------------------- network thread

int WebSocketHost::AddReadFds(fd_set& set, int& highest, int room) const
{
    int added = 0;
    for (const Session& session : m_Sessions)
    {
        if (added >= room)
            break;
        if (session.fd < 0 || session.fd >= FD_SETSIZE || session.wsi == nullptr)
            continue;
        FD_SET(session.fd, &set);
        highest = std::max(highest, session.fd);
        ++added;
    }
    return added;
}

void WebSocketHost::Arm(Session& session)
{
    uint32_t slot = m_RingCurrent + m_PingSteps;
    if (slot >= m_Ring.size())
        slot -= static_cast<uint32_t>(m_Ring.size());
    // Frames come far more often than slots pass: an entry already in the
    // slot stands.
    if (session.armed && session.armedSlot == slot)
        return;
    ++session.generation;
    session.armed = true;
    session.armedSlot = slot;
    m_Ring[slot].push_back({session.id, session.generation});
}

void WebSocketHost::QueueConnectionEvent(Session& session)
{
    m_ReceivedEvents.ClaimAsTaker(true);
    if (!m_Received->PushUnpublished({nullptr, session.id, kConnectionEventChannel, 0, 0}))
        m_ReceivedEvents.UnclaimAsTaker(1);
}

void WebSocketHost::OnClosed(Session& session)
{
    ++session.generation; // leaves the keep-alive ring
    session.armed = false;
    session.wsi = nullptr;
    session.fd = -1;
    session.assembly.clear();
    session.assembling = false;
    if (!m_ReceivedEvents.HasFree(1))
    {
        printf_console("No free events for disconnection events\n");
        PublishState(session.state, SlotFree);
        return;
    }
    PublishState(session.state, DisconnectPending);
    QueueConnectionEvent(session);
}

bool WebSocketHost::OnData(Session& session, const uint8_t* data, size_t length, bool first, bool final, size_t remaining)
{
    // A whole frame in one piece, the usual case, goes out without being
    // gathered first.
    if (first && final && remaining == 0 && !session.assembling)
    {
        if (length > size_t(m_FrameLimit) + 1)
        {
            session.assembly.clear();
            OnClosed(session);
            return false;
        }
        Deliver(session, data, length);
        return true;
    }
    if (first && !session.assembling)
        session.assembly.clear();
    session.assembling = true;
    // The frame must fit a block behind its channel byte, and so must what
    // it announces.
    if (session.assembly.size() + length + remaining > size_t(m_FrameLimit) + 1)
    {
        session.assembly.clear();
        session.assembling = false;
        OnClosed(session);
        return false;
    }
    if (length > 0)
        session.assembly.insert(session.assembly.end(), data, data + length);
    if (!final || remaining != 0)
        return true;
    session.assembling = false;
    Deliver(session, session.assembly.data(), session.assembly.size());
    session.assembly.clear();
    return true;
}

void WebSocketHost::CloseFilling()
{
    PacketBuffer* block = m_Filling;
    if (block == nullptr)
        return;
    m_Filling = nullptr;
    block->length = static_cast<uint16_t>(m_FillOffset);
    // No record in it has been seen by the main thread yet, so a plain
    // store suffices; the publish that follows makes it visible.
    if (m_FillRecords == 0)
        ReleasePacket(block);
    else
        block->references.store(m_FillRecords, std::memory_order_relaxed);
    m_FillOffset = 0;
    m_FillRecords = 0;
}

void WebSocketHost::PublishReceived()
{
    CloseFilling();
    // The payloads and records were streamed: they reach memory before the
    // index that shows them.
    StreamFence();
    m_Received->Publish();
    m_Unpublished = 0;
}

void WebSocketHost::Deliver(Session& session, const uint8_t* frame, size_t length)
{
    const uint32_t state = session.state.load(std::memory_order_seq_cst);
    if (length == 0 || (state != ConnectPending && state != Connected))
        return; // a frame without its channel byte is dropped
    if (!m_ReceivedEvents.ClaimAsTaker())
    {
        printf_console("No free events for incoming message\n");
        return;
    }
    const size_t payload = length - 1;
    uint32_t offset = m_Filling != nullptr ? PayloadOffset(*m_Filling, m_FillOffset, payload) : 0;
    if (m_Filling != nullptr && offset + payload > m_Filling->capacity)
        CloseFilling();
    if (m_Filling == nullptr)
    {
        m_Filling = m_Buffers.TakeWithoutAddress(&m_NetBlocks);
        if (m_Filling == nullptr)
        {
            m_ReceivedEvents.UnclaimAsTaker(1);
            printf_console("No free events for incoming message\n");
            return;
        }
        offset = PayloadOffset(*m_Filling, 0, payload);
    }
    PacketBuffer* buffer = m_Filling;
    uint8_t* to = buffer->Data() + offset;
    if (IsStreamed(*buffer, offset, payload))
        StreamCopy(to, frame + 1, payload);
    else if (payload > 0)
        std::memcpy(to, frame + 1, payload);
    if (!m_Received->PushUnpublishedStreamed({buffer, session.id, frame[0], static_cast<uint16_t>(offset), static_cast<uint16_t>(payload)}))
    {
        m_ReceivedEvents.UnclaimAsTaker(1); // the block keeps no reference of it
        return;
    }
    m_FillOffset = offset + static_cast<uint32_t>(payload);
    ++m_FillRecords;
    // Frames of a stream are mostly alike in size: when the next one likely
    // needs the next free block, its header is asked for now.
    if (m_FillOffset + 15 + payload > buffer->capacity)
        m_NetBlocks.PrefetchNext(kPacketBufferHeaderSize);
    if (++m_Unpublished >= kPublishEvery)
        PublishReceived();
}

bool WebSocketHost::FeedFragment(uint16_t sessionId, const uint8_t* data, size_t length, bool first, bool final, size_t remaining)
{
    if (sessionId == 0 || sessionId >= m_Sessions.size())
        return false;
    Session& session = m_Sessions[sessionId];
    uint32_t expected = SlotFree;
    if (session.state.compare_exchange_strong(expected, Connected, std::memory_order_seq_cst))
        session.assembly.clear();
    const bool kept = OnData(session, data, length, first, final, remaining);
    PublishReceived();
    return kept;
}

int WebSocketHost::OnCallback(lws* wsi, int reason, void* user, void* in, size_t length)
{
    Session** slot = static_cast<Session**>(user);
    Session* session = slot != nullptr ? *slot : nullptr;
    const QornTime now = m_Now;
    switch (reason)
    {
    case LWS_CALLBACK_ESTABLISHED:
    {
        if (slot == nullptr)
            return -1;
        *slot = nullptr;
        // Ids of closed sessions come back: any free record will do.
        Session* free = nullptr;
        const size_t count = m_Sessions.size();
        for (size_t step = 0; step + 1 < count && free == nullptr; ++step)
        {
            const size_t id = 1 + (m_NextId - 1 + step) % (count - 1);
            uint32_t expected = SlotFree;
            if (m_Sessions[id].state.compare_exchange_strong(expected, SlotReserved, std::memory_order_seq_cst))
                free = &m_Sessions[id];
        }
        if (free == nullptr)
            return -1;
        if (!m_ReceivedEvents.HasFree(1))
        {
            PublishState(free->state, SlotFree);
            return -1;
        }
        m_NextId = static_cast<uint16_t>(free->id % (count - 1) + 1);
        free->wsi = wsi;
        free->fd = lws_get_socket_fd(wsi);
        free->activity = now;
        free->assembly.clear();
        free->assembling = false;
        *slot = free;
        PublishState(free->state, ConnectPending);
        QueueConnectionEvent(*free);
        Arm(*free);
        return 0;
    }
    case LWS_CALLBACK_CLOSED:
        if (session != nullptr && session->wsi == wsi)
            OnClosed(*session);
        if (slot != nullptr)
            *slot = nullptr;
        return 0;
    case LWS_CALLBACK_SERVER_WRITEABLE:
        if (session != nullptr && session->wsi == wsi && session->state.load(std::memory_order_seq_cst) == DisconnectRequested)
        {
            OnClosed(*session);
            *slot = nullptr;
            lws_close_reason(wsi, LWS_CLOSE_STATUS_NORMAL, nullptr, 0);
            return -1;
        }
        return 0;
    case LWS_CALLBACK_RECEIVE:
    {
        if (session == nullptr || session->wsi != wsi)
            return 0;
        ++m_PiecesRead;
        if (!OnData(*session, static_cast<const uint8_t*>(in), length, lws_is_first_fragment(wsi) != 0, lws_is_final_fragment(wsi) != 0,
                    lws_remaining_packet_payload(wsi)))
        {
            *slot = nullptr;
            lws_close_reason(wsi, LWS_CLOSE_STATUS_MESSAGE_TOO_LARGE, nullptr, 0);
            return -1; // closed for its size
        }
        session->activity = now;
        Arm(*session);
        return 0;
    }
    case LWS_CALLBACK_RECEIVE_PONG:
        if (session != nullptr && session->wsi == wsi)
        {
            session->activity = now;
            Arm(*session);
        }
        return 0;
    default: return 0;
    }
}

void WebSocketHost::RunKeepAlive(QornTime now)
{
    if (!m_RingStarted)
    {
        m_RingStarted = true;
        m_RingDue = now + m_SlotLength;
    }
    uint8_t ping[LWS_PRE + sizeof(kKeepAlive) + kPostPadding] = {};
    std::memcpy(ping + LWS_PRE, kKeepAlive, sizeof(kKeepAlive));
    while (!IsAfter(m_RingDue, now))
    {
        m_RingCurrent = (m_RingCurrent + 1) % static_cast<uint32_t>(m_Ring.size());
        m_RingDue += m_SlotLength;
        m_Due.clear();
        m_Due.swap(m_Ring[m_RingCurrent]);
        for (const KeepAliveEntry& entry : m_Due)
        {
            Session& session = m_Sessions[entry.id];
            if (entry.generation == session.generation)
                session.armed = false;
            const uint32_t state = session.state.load(std::memory_order_seq_cst);
            if (entry.generation != session.generation || session.wsi == nullptr || (state != ConnectPending && state != Connected))
                continue;
            if (IsAfter(now, session.activity + m_DisconnectTimeout))
            {
                PublishState(session.state, DisconnectRequested);
                lws_callback_on_writable(session.wsi);
                continue;
            }
            lws_write(session.wsi, ping + LWS_PRE, sizeof(kKeepAlive), LWS_WRITE_PING);
            Arm(session);
        }
    }
}

void WebSocketHost::Service(QornTime now)
{
    if (m_Context == nullptr)
        return;
    // The service does not wait, so its callbacks share one reading.
    m_Now = now;
    // The library reads each session's socket once per call. While the
    // reads bring frames, more are likely waiting: reading again at once
    // spares the thread a select that would return straight away, and the
    // rounds are few, so the datagram hosts and the queued sends keep their
    // turn.
    for (int round = 0; round < kServiceRounds; ++round)
    {
        const uint64_t pieces = m_PiecesRead;
        lws_service(m_Context, -1);
        PublishReceived();
        if (m_PiecesRead == pieces)
            break;
    }
    const uint32_t budget = m_Topology.SentMessagePoolSize > 0 ? m_Topology.SentMessagePoolSize - 1u : 0u;
    for (uint32_t i = 0; i < budget; ++i)
    {
        TransportEvent* event = m_Outgoing->Pop();
        if (event == nullptr)
            break;
        Session& session = m_Sessions[event->connectionId < m_Sessions.size() ? event->connectionId : 0];
        const uint32_t state = session.state.load(std::memory_order_seq_cst);
        if (session.wsi != nullptr && event->connectionId != 0)
        {
            if (state == Connected && event->buffer != nullptr)
                lws_write(session.wsi, event->buffer->Data() + event->offset, event->length, LWS_WRITE_BINARY);
            else if (state == DisconnectRequested)
                lws_callback_on_writable(session.wsi);
        }
        m_NetReleases.Release(m_SentEvents, event);
    }
    m_NetReleases.Flush();
    RunKeepAlive(now);
    PublishReceived();
}
} // namespace qorn
