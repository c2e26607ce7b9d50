#pragma once
// The transport's one web-socket server (host id 0xFFFE) over libwebsockets,
// plain, protocol "vaveduzer". Frames are binary, [channel][payload], with no
// QoS, acknowledgements or fragments of the transport's own.
// Threads: Create and the main-thread operations (Poll, Send, Disconnect)
// run on the main thread; Service and the library's callbacks run on the
// network thread only. They meet in the session states and two
// single-producer single-consumer queues.
// Errors: error bytes and DebugStringToFile on the main thread; the network
// thread prints console lines and closes the session at fault.
#include "Runtime/Network/Qorn/QornBuffers.h"
#include "Runtime/Network/Qorn/QornConfig.h"
#include "Runtime/Network/Qorn/QornConnection.h"

#include <atomic>
#include <memory>
#include <sys/select.h>
#include <vector>

struct lws;
struct lws_context;

namespace qorn
{
class MessageBus;

class WebSocketHost
{
public:
    // Null after the library's context could not be made (logged).
    static std::unique_ptr<WebSocketHost> Create(const HostTopology& topology, int port, const char* ip, MessageBus& buffers);
    ~WebSocketHost();
    WebSocketHost(const WebSocketHost&) = delete;
    WebSocketHost& operator=(const WebSocketHost&) = delete;

    // Main thread.
    TransportEventType Poll(uint16_t& sessionId, uint8_t& channelId, uint8_t* buffer, uint32_t size, uint32_t& received, uint8_t& error);
    bool Send(uint16_t sessionId, uint8_t channelId, const uint8_t* data, uint32_t size, uint8_t& error);
    bool Disconnect(uint16_t sessionId, uint8_t& error);
    uint32_t SessionState(uint16_t sessionId) const;
    int Port() const { return m_Port; }

    // Network thread: the library without waiting, the queued frames, then
    // the keep-alive ring.
    void Service(QornTime now);
    // The library's callback, for its sessions.
    int OnCallback(lws* wsi, int reason, void* user, void* in, size_t length);

    // Adds the sessions' sockets to a select set (network thread), so their
    // frames wake the thread; the listening socket is served at the next
    // iteration. Answers how many it added.
    int AddReadFds(fd_set& set, int& highest, int room) const;

    // Bytes of one frame's payload the host accepts (a bus block's data).
    uint32_t FrameLimit() const { return m_FrameLimit; }
    // The receive path without the library, for the fuzzer: a piece of a
    // frame for a session (connected first when free), with the library's
    // fragment flags and the bytes its header still announces. False when
    // the session was closed for the frame's size.
    bool FeedFragment(uint16_t sessionId, const uint8_t* data, size_t length, bool first, bool final, size_t remaining);

private:
    WebSocketHost(const HostTopology& topology, MessageBus& buffers);

    struct Session
    {
        std::atomic<uint32_t> state{SlotFree};
        lws* wsi = nullptr;
        int fd = -1; // network thread
        QornTime activity = 0;
        uint16_t id = 0;
        uint32_t generation = 0; // re-arming the keep-alive drops older entries
        uint32_t armedSlot = 0;
        bool armed = false;
        std::vector<uint8_t> assembly;
        bool assembling = false;
    };
    struct KeepAliveEntry
    {
        uint16_t id;
        uint32_t generation;
    };
    // What the main thread reads of a received frame or connection event,
    // held in the queue's slot itself; the received pool counts these.
    struct alignas(16) ReceivedRecord
    {
        PacketBuffer* buffer; // null: a connection event
        uint16_t connectionId;
        uint8_t channelId;
        uint16_t offset; // of the payload in the block
        uint16_t length;
    };

    // Puts the session's keep-alive PingTimeout ahead in the ring.
    void Arm(Session& session);
    void QueueConnectionEvent(Session& session);
    // The record's count and block reference back, on the main thread.
    void ReleaseRecord(const ReceivedRecord& record);
    void OnClosed(Session& session);
    // A piece of a frame; false when the session must close for its size.
    bool OnData(Session& session, const uint8_t* data, size_t length, bool first, bool final, size_t remaining);
    // A whole frame, channel byte first, as a record for the main thread.
    void Deliver(Session& session, const uint8_t* frame, size_t length);
    void PublishReceived();
    // Gives the block being filled its records' references and lets it go.
    void CloseFilling();
    void RunKeepAlive(QornTime now);

    // The fields are grouped by the thread that writes them, a cache line
    // apart: each frame passes both threads, and a field one of them reads
    // on a line the other keeps writing would move between the cores with
    // every frame.
    // Set at creation, read by both threads.
    HostTopology m_Topology;
    MessageBus& m_Buffers;
    // Records cross between the threads through these; the received pool
    // only counts the records in m_Received, its claims and returns apart,
    // one side each.
    alignas(64) EventPool m_ReceivedEvents;
    alignas(64) EventPool m_SentEvents;
    alignas(64) std::unique_ptr<SpscRing<ReceivedRecord>> m_Received;
    std::unique_ptr<SpscQueue<TransportEvent>> m_Outgoing;
    std::vector<Session> m_Sessions;
    lws_context* m_Context = nullptr;
    int m_Port = -1;
    uint32_t m_FrameLimit = 0;
    uint32_t m_PingTimeout = 0;
    uint32_t m_DisconnectTimeout = 0;

    // Main thread.
    alignas(64) LocalFreeList m_MainSentRecords;
    LocalFreeList m_MainBlockHold; // read, on their way back

    // Network thread.
    alignas(64) uint32_t m_SlotLength = 1;
    uint32_t m_PingSteps = 1; // ring slots PingTimeout spans
    std::vector<std::vector<KeepAliveEntry>> m_Ring;
    uint32_t m_RingCurrent = 0;
    QornTime m_RingDue = 0;
    bool m_RingStarted = false;
    uint16_t m_NextId = 1;
    QornTime m_Now = 0; // of the current service, for the callbacks
    uint64_t m_PiecesRead = 0;
    uint32_t m_Unpublished = 0; // records pushed since the last publish
    std::vector<KeepAliveEntry> m_Due;
    LocalFreeList m_NetBlocks;
    // Received frames are packed into this block one after another until
    // one does not fit or the records are published, so each frame moves
    // fewer lines between the cores. Until then the records in it are
    // unpublished and its references are only counted here.
    PacketBuffer* m_Filling = nullptr;
    uint32_t m_FillOffset = 0;
    uint32_t m_FillRecords = 0;
    ReleaseBatch m_NetReleases;
};
} // namespace qorn
