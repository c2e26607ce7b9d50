#pragma once
// The transport manager: the process-wide owner of up to 16 UDP hosts, the
// message buses and the network thread "Qorn", and the engine's INetwork
// while it runs. Scripts reach the hosts through it: Receive polls them
// round-robin; the other calls check the host id and forward.
// Threads: every method runs on the main thread. The network thread alone
// touches the sockets; hosts are handed to it and back through two
// single-producer single-consumer queues, never under a lock.
// Errors: error bytes and DebugStringToFile; AddHost answers -1, RemoveHost
// false; calls without a manager log the missing-manager text.
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Network/Qorn/INetwork.h"
#include "Runtime/Network/Qorn/QornHost.h"
#include "Runtime/Network/Qorn/QornWebSocketHost.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace qorn
{
inline constexpr int kMaxHosts = 16;
inline constexpr int kWebSocketHostId = 0xFFFE;
inline constexpr int kBroadcastAddressLimit = 16;

class TransportManager : public INetwork
{
public:
    // Creates the manager and installs it as INetwork; a second call does
    // nothing.
    static void Init(const GlobalConfig& config);
    static void InitWithNoParameters() { Init(GlobalConfig()); }
    // Clears INetwork, joins the thread and deletes everything; a later Init
    // starts afresh.
    static void Shutdown();
    static bool IsStarted();
    // The manager, or null after logging the missing-manager text.
    static TransportManager* Require();
    static TransportManager* Get();

    int AddHost(const HostTopology* topology, int port, const char* ip, int simulationMin = 0, int simulationMax = 0);
    bool RemoveHost(int hostId);
    // The web-socket host: 0xFFFE, or -1 (a second one, or the library
    // could not start).
    int AddWebSocketHost(const HostTopology* topology, int port, const char* ip);
    WebSocketHost* WebSocketHostForTesting() const { return m_WebSocket.get(); }
    // The host for a per-host call, or null with error 1. Inline: one per
    // message sent.
    TransportHost* CheckHost(int hostId, uint8_t& error)
    {
        if (hostId != kWebSocketHostId && static_cast<size_t>(hostId) < m_Hosts.size())
            if (TransportHost* host = m_Hosts[static_cast<size_t>(hostId)].get(); host != nullptr && !host->removed)
                return host;
        return RefuseHost(hostId, error);
    }
    // For the calls only a UDP host answers: the web-socket host is error 8.
    TransportHost* CheckUdpHost(int hostId, uint8_t& error);

    TransportEventType Receive(int& hostId, uint16_t& connectionId, uint8_t& channelId, uint8_t* buffer, uint32_t size, uint32_t& received,
                               uint8_t& error);
    TransportEventType ReceiveFromHost(int hostId, uint16_t& connectionId, uint8_t& channelId, uint8_t* buffer, uint32_t size,
                                       uint32_t& received, uint8_t& error);
    uint16_t Connect(int hostId, const char* address, int port, uint16_t specialId, uint8_t& error);
    uint16_t ConnectEndPoint(int hostId, const void* address, size_t length, uint16_t specialId, uint8_t& error);
    uint16_t ConnectWithSimulator(int hostId, const char* address, int port, uint16_t specialId, uint8_t& error);
    bool Disconnect(int hostId, uint16_t connectionId, uint8_t& error);
    bool Send(int hostId, uint16_t connectionId, uint8_t channelId, const uint8_t* data, uint32_t size, uint8_t& error);
    bool StartSendMulticast(int hostId, uint8_t channelId, const uint8_t* data, uint32_t size, uint8_t& error);
    bool SendMulticast(int hostId, uint16_t connectionId, uint8_t& error);
    bool FinishSendMulticast(int hostId, uint8_t& error);

    // Relay; the web-socket host is refused with error 8.
    void ConnectAsNetworkHost(int hostId, const char* relayAddress, int port, uint64_t networkId, uint64_t sourceId, uint16_t nodeId,
                              uint8_t& error);
    void DisconnectNetworkHost(int hostId, uint8_t& error);
    TransportEventType ReceiveRelayEventFromHost(int hostId, uint8_t& error);
    uint16_t ConnectToNetworkPeer(int hostId, const char* relayAddress, int port, uint16_t specialId, uint16_t peerSlot, uint64_t networkId,
                                  uint64_t sourceId, uint16_t nodeId, uint32_t bytesPerSecond, float bucketSizeFactor, uint8_t& error);
    VelkaStr GetConnectionInfo(int hostId, uint16_t connectionId, int& port, uint64_t& networkId, uint16_t& peerSlot, uint8_t& error);

    // Discovery.
    bool StartBroadcastDiscovery(int hostId, int port, int key, int version, int subversion, const uint8_t* payload, uint32_t size,
                                 int interval, uint8_t& error);
    // The previous state: 0 stopped, 1 running, 2 stop requested.
    int StopBroadcastDiscovery();
    bool IsBroadcastDiscoveryRunning() const;
    void SetBroadcastCredentials(int hostId, int key, int version, int subversion, uint8_t& error);
    VelkaStr GetBroadcastConnectionInfo(int hostId, int& port, uint8_t& error);
    // Copies the last announcement's payload; error 7 with the size when the
    // buffer is smaller.
    void GetBroadcastConnectionMessage(int hostId, uint8_t* buffer, uint32_t size, uint32_t& received, uint8_t& error);
    // The addresses a broadcaster created later sends to (network order).
    void SetBroadcastAddressesForTesting(const uint32_t* addresses, int count);

    int GetMaxPacketSize() const override { return m_Config.MaxPacketSize; }
    uint32_t GetNetIOTimeuS() const { return static_cast<uint32_t>(m_SmoothedIteration.load(std::memory_order_relaxed) * 1000.0); }
    static QornTime GetNetworkTimestamp() { return GetQornTime(); }
    uint32_t GetCurrentIncomingMessageAmount() const { return m_Counters.received.load(std::memory_order_relaxed); }
    uint32_t GetCurrentOutgoingMessageAmount() const { return m_Counters.sent.load(std::memory_order_relaxed); }
    void SetPacketStat(int direction, int kind, int messages, int bytes);
    uint32_t PacketStat(int direction, int kind) const;
    int BroadcastAddressCount() const { return m_BroadcastCount; }
    const GlobalConfig& Config() const { return m_Config; }
    TransportHost* HostForTesting(int hostId) const
    {
        return hostId >= 0 && hostId < static_cast<int>(m_Hosts.size()) ? m_Hosts[hostId].get() : nullptr;
    }
    const MessageBuses* BusesForTesting() const { return m_Buses.get(); }

    // One iteration of the network thread's loop for ReactorModel 2, which
    // starts no thread: host hand-overs, every host's receive step, and the
    // host updates once ThreadAwakeTimeout has passed since the last.
    void RunIteration();

private:
    explicit TransportManager(const GlobalConfig& config);
    ~TransportManager() override;

    // Hosts acknowledged by the network thread and hosts waiting to be
    // offered to it; false when the manager has gone idle.
    bool Housekeeping()
    {
        if (m_Acknowledged.Empty() && m_WaitingAdd.empty() && m_WaitingRemove.empty())
            return true;
        return HousekeepingStep();
    }
    bool HousekeepingStep();
    // CheckHost's refusals, logged.
    TransportHost* RefuseHost(int hostId, uint8_t& error);
    void OfferWaiting();
    static void* ThreadEntry(void* self);
    void ThreadLoop();
    void ThreadHostRequests();
    void ThreadReactorSelect();
    void ThreadReactorFixedRate();
    void ThreadUpdateHosts(QornTime now);
    uint32_t ThreadReceiveAll(uint32_t budget);
    void Wake();
    void ThreadBroadcast(QornTime now);
    void ThreadServiceWebSocket();

    struct BroadcastSender
    {
        // 0 stopped, 1 running, 2 stop requested.
        std::atomic<uint32_t> state{0};
        // The fields below change only while not running, and under the lock:
        // a start right after a stop may meet a send still in progress.
        std::mutex lock;
        QornTime lastSent = 0;
        uint32_t interval = 0;
        uint16_t port = 0; // host order
        std::vector<uint8_t> datagram;
        std::unique_ptr<DatagramSocket> socket;
        std::array<uint32_t, kBroadcastAddressLimit> addresses{};
        int addressCount = 0;
    };

    GlobalConfig m_Config;
    std::unique_ptr<MessageBuses> m_Buses;
    TransportCounters m_Counters;
    std::vector<std::unique_ptr<TransportHost>> m_Hosts;
    std::vector<TransportHost*> m_WaitingAdd, m_WaitingRemove, m_Active;
    int m_LastEventHost = -1;
    size_t m_LastEventIndex = 0; // of m_LastEventHost in m_Active, checked before use
    std::array<uint32_t, kBroadcastAddressLimit> m_Broadcast{};
    int m_BroadcastCount = 0;
    std::array<uint32_t, 255> m_IncomingStats{}, m_OutgoingStats{};
    TransportRandom m_Random;

    // Shared with the network thread.
    std::atomic<BroadcastSender*> m_Broadcaster{nullptr};
    std::atomic<WebSocketHost*> m_ThreadWebSocket{nullptr};
    std::unique_ptr<WebSocketHost> m_WebSocket;
    std::unique_ptr<BroadcastSender> m_BroadcasterOwner;
    Thread m_Thread;
    Semaphore m_Semaphore;
    std::atomic<bool> m_Wake{false};
    std::atomic<bool> m_Quit{false};
    SpscQueue<TransportHost> m_Requests{64};
    SpscQueue<TransportHost> m_Acknowledged{64};
    std::atomic<double> m_SmoothedIteration{0.0};

    // Network thread.
    std::vector<TransportHost*> m_ThreadHosts;
    int m_RemainingWait = 10000;
    QornTime m_TickBegan = 0;
    QornTime m_LastUpdate = 0;
    bool m_Updated = false;
    bool m_Selected = false; // the last select had sockets to wait on
};
} // namespace qorn
