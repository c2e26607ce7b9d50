#include "Runtime/Network/Qorn/QornManager.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Serialize/Interfaces/ModuleInterfaces.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <sys/select.h>

namespace qorn
{
namespace
{
TransportManager* g_Manager = nullptr;

void LogManager(int mode, const char* format, ...) __attribute__((format(printf, 2, 3)));
void LogManager(int mode, const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    DebugStringToFile(text, 0, __FILE__, __LINE__, mode);
}

const char kSimulationText[] = "network simulation allowed only for editor or developer build or in debug mode only";

uint32_t WallClockSeed() { return static_cast<uint32_t>(std::chrono::system_clock::now().time_since_epoch().count()); }

double MillisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}
} // namespace

TransportManager::TransportManager(const GlobalConfig& config) : m_Config(config), m_Random(WallClockSeed())
{
    if (m_Config.ReactorModel > 2)
        m_Config.ReactorModel = 0;
    m_Buses = std::make_unique<MessageBuses>(m_Config.MaxPacketSize, m_Config.ReactorMaximumReceivedMessages,
                                             m_Config.ReactorMaximumSentMessages);
    const int found = GetBroadcastAddresses(m_Broadcast.data(), kBroadcastAddressLimit);
    m_BroadcastCount = found < 0 ? 0 : found;
    m_Thread.SetName("Qorn");
}

TransportManager::~TransportManager()
{
    if (m_Thread.IsRunning())
    {
        m_Quit.store(true, std::memory_order_release);
        m_Wake.store(true, std::memory_order_release);
        m_Semaphore.Signal();
        m_Thread.WaitForExit(false);
    }
    // Hosts first: their records return buffers to the buses.
    m_Active.clear();
    m_WaitingAdd.clear();
    m_WaitingRemove.clear();
    m_Hosts.clear();
    m_Buses.reset();
}

void TransportManager::Init(const GlobalConfig& config)
{
    if (g_Manager != nullptr)
        return;
    g_Manager = new TransportManager(config);
    SetINetwork(g_Manager);
    if (g_Manager->m_Config.ReactorModel != 2)
        g_Manager->m_Thread.Run(&TransportManager::ThreadEntry, g_Manager);
}

void TransportManager::Shutdown()
{
    if (g_Manager == nullptr)
        return;
    SetINetwork(nullptr);
    TransportManager* manager = g_Manager;
    g_Manager = nullptr;
    delete manager;
}

bool TransportManager::IsStarted() { return g_Manager != nullptr; }

TransportManager* TransportManager::Get() { return g_Manager; }

TransportManager* TransportManager::Require()
{
    if (g_Manager == nullptr)
        LogManager(kError, "Before using the library you should call Init() and do not forget to call Shutdown() afterwards");
    return g_Manager;
}

void TransportManager::Wake()
{
    m_Wake.store(true, std::memory_order_release);
    m_Semaphore.Signal();
}

int TransportManager::AddHost(const HostTopology* topology, int port, const char* ip, int simulationMin, int simulationMax)
{
    Housekeeping();
    if (topology == nullptr)
    {
        LogManager(kError, "topology is not defined");
        return -1;
    }
    const int count = static_cast<int>(std::count_if(m_Hosts.begin(), m_Hosts.end(), [](const auto& host) { return host != nullptr; }));
    if (count >= kMaxHosts)
    {
        LogManager(kError, "maximum hosts cannot exceed {%d}", kMaxHosts);
        return -1;
    }
    if (simulationMin != 0 || simulationMax != 0)
    {
        LogManager(kError, "%s", kSimulationText);
        return -1;
    }
    // A packet must fit the data area of a bus block, behind its header.
    const uint32_t capacity = m_Buses->received.DataCapacity();
    std::vector<const ConnectionConfig*> configs{&topology->DefaultConfig};
    for (const ConnectionConfig& special : topology->SpecialConfigs)
        configs.push_back(&special);
    for (const ConnectionConfig* config : configs)
    {
        if (config->PacketSize > capacity || config->FragmentSize + 8u > capacity)
        {
            LogManager(kError,
                       "Packet size {%d} (fragment size {%d}) does not fit the %u data bytes of a message buffer of MaxPacketSize {%d}",
                       config->PacketSize, config->FragmentSize, capacity, m_Config.MaxPacketSize);
            return -1;
        }
    }
    auto host = std::make_unique<TransportHost>(*topology, *m_Buses, m_Counters, m_Random.Next(), GetQornTime());
    if (port < 0 || port > 65535 || !host->Open(ip, static_cast<uint16_t>(port)))
    {
        LogManager(kError,
                   "Cannot open socket on ip {%s} and port {%d}; check please your network, most probably port has been already occupied",
                   ip != nullptr ? ip : "*", port);
        return -1;
    }
    int id = -1;
    for (size_t i = 0; i < m_Hosts.size(); ++i)
        if (m_Hosts[i] == nullptr)
        {
            id = static_cast<int>(i);
            break;
        }
    if (id < 0)
    {
        id = static_cast<int>(m_Hosts.size());
        m_Hosts.emplace_back();
    }
    TransportHost* raw = host.get();
    m_Hosts[id] = std::move(host);
    const bool wasIdle = m_Active.empty();
    raw->hostState.store(HostAddRequested, std::memory_order_release);
    if (!m_Requests.Push(raw))
    {
        raw->hostState.store(HostWaiting, std::memory_order_release);
        m_WaitingAdd.push_back(raw);
    }
    if (wasIdle)
        Wake();
    return id;
}

bool TransportManager::RemoveHost(int hostId)
{
    Housekeeping();
    if (hostId == 0xFFFE)
        return true; // no web-socket host exists
    if (m_Hosts.empty())
    {
        LogManager(kError, "host id out of bound id {%d} no host exists", hostId);
        return false;
    }
    if (hostId < 0 || hostId >= static_cast<int>(m_Hosts.size()))
    {
        LogManager(kError, "host id out of bound id {%d} max id {%d}", hostId, static_cast<int>(m_Hosts.size()) - 1);
        return false;
    }
    TransportHost* host = m_Hosts[hostId].get();
    if (host == nullptr)
    {
        LogManager(kError, "host id {%d} has been already deleted", hostId);
        return false;
    }
    switch (host->hostState.load(std::memory_order_acquire))
    {
    case HostWaiting:
        m_WaitingAdd.erase(std::remove(m_WaitingAdd.begin(), m_WaitingAdd.end(), host), m_WaitingAdd.end());
        m_Hosts[hostId].reset();
        return true;
    case HostAddRequested:
        if (host->removed)
        {
            LogManager(kWarning, "host id {%d} has been already in removed queue, wait for notification please", hostId);
            return false;
        }
        host->removed = true;
        m_WaitingRemove.push_back(host);
        return true;
    case HostRemoveRequested:
        LogManager(kWarning, "host id {%d} has been already in removed queue, wait for notification please", hostId);
        return false;
    default:
        host->hostState.store(HostRemoveRequested, std::memory_order_release);
        m_Active.erase(std::remove(m_Active.begin(), m_Active.end(), host), m_Active.end());
        host->removed = true;
        if (!m_Requests.Push(host))
            m_WaitingRemove.push_back(host);
        return true;
    }
}

TransportHost* TransportManager::CheckHost(int hostId, uint8_t& error)
{
    if (hostId == kWebSocketHostId)
    {
        LogManager(kError, "web socket host doesn't exist");
        error = ErrBadHost;
        return nullptr;
    }
    if (hostId < 0 || hostId >= static_cast<int>(m_Hosts.size()))
    {
        LogManager(kError, "host id out of bound id {%d} max id should be greater 0 and less than {%d}", hostId,
                   static_cast<int>(m_Hosts.size()));
        error = ErrBadHost;
        return nullptr;
    }
    TransportHost* host = m_Hosts[hostId].get();
    if (host == nullptr || host->removed)
    {
        LogManager(kError, "host id {%d} has been already deleted", hostId);
        error = ErrBadHost;
        return nullptr;
    }
    return host;
}

TransportHost* TransportManager::CheckUdpHost(int hostId, uint8_t& error)
{
    if (hostId == kWebSocketHostId)
    {
        error = ErrBadOperation;
        return nullptr;
    }
    return CheckHost(hostId, error);
}

void TransportManager::ConnectAsNetworkHost(int hostId, const char* relayAddress, int port, uint64_t networkId, uint64_t sourceId,
                                            uint16_t nodeId, uint8_t& error)
{
    if (hostId == kWebSocketHostId)
    {
        error = ErrBadOperation;
        return;
    }
    TransportHost* host = hostId >= 0 && hostId < static_cast<int>(m_Hosts.size()) ? m_Hosts[hostId].get() : nullptr;
    if (host == nullptr || host->removed)
    {
        LogManager(kError, "Host doesn't exist");
        error = ErrBadChannel;
        return;
    }
    host->ConnectAsNetworkHost(relayAddress, port, networkId, sourceId, nodeId, error);
}

void TransportManager::DisconnectNetworkHost(int hostId, uint8_t& error)
{
    if (TransportHost* host = CheckUdpHost(hostId, error))
        host->DisconnectNetworkHost(error);
}

TransportEventType TransportManager::ReceiveRelayEventFromHost(int hostId, uint8_t& error)
{
    TransportHost* host = CheckUdpHost(hostId, error);
    return host != nullptr ? host->ReceiveRelayEvent(error) : EventNothing;
}

uint16_t TransportManager::ConnectToNetworkPeer(int hostId, const char* relayAddress, int port, uint16_t specialId, uint16_t peerSlot,
                                                uint64_t networkId, uint64_t sourceId, uint16_t nodeId, uint32_t bytesPerSecond,
                                                float bucketSizeFactor, uint8_t& error)
{
    TransportHost* host = CheckUdpHost(hostId, error);
    return host != nullptr ? host->ConnectToNetworkPeer(relayAddress, port, specialId, peerSlot, networkId, sourceId, nodeId,
                                                        bytesPerSecond, bucketSizeFactor, error)
                           : 0;
}

VelkaStr TransportManager::GetConnectionInfo(int hostId, uint16_t connectionId, int& port, uint64_t& networkId, uint16_t& peerSlot,
                                             uint8_t& error)
{
    port = 0;
    networkId = 0;
    peerSlot = 0;
    TransportHost* host = CheckUdpHost(hostId, error);
    return host != nullptr ? host->GetConnectionInfo(connectionId, port, networkId, peerSlot, error) : VelkaStr();
}

TransportHost* TransportManager::HostForTesting(int hostId) const
{
    return hostId >= 0 && hostId < static_cast<int>(m_Hosts.size()) ? m_Hosts[hostId].get() : nullptr;
}

bool TransportManager::Housekeeping()
{
    if (TransportHost* host = m_Acknowledged.Pop())
    {
        const uint32_t state = host->hostState.load(std::memory_order_acquire);
        if (state == HostAddRequested)
        {
            if (host->removed)
            {
                // Removed before the thread took it: hand it back for removal.
                m_WaitingRemove.erase(std::remove(m_WaitingRemove.begin(), m_WaitingRemove.end(), host), m_WaitingRemove.end());
                host->hostState.store(HostRemoveRequested, std::memory_order_release);
                if (!m_Requests.Push(host))
                    m_WaitingRemove.push_back(host);
            }
            else
            {
                host->hostState.store(HostActive, std::memory_order_release);
                m_Active.push_back(host);
            }
        }
        else if (state == HostRemoveRequested)
        {
            for (auto& entry : m_Hosts)
                if (entry.get() == host)
                    entry.reset();
        }
        if (m_Active.empty() && m_WaitingAdd.empty() && m_WaitingRemove.empty() &&
            std::none_of(m_Hosts.begin(), m_Hosts.end(), [](const auto& entry) {
                return entry != nullptr && entry->hostState.load(std::memory_order_acquire) != HostActive;
            }))
        {
            m_Wake.store(false, std::memory_order_release);
            return false;
        }
    }
    OfferWaiting();
    return true;
}

void TransportManager::OfferWaiting()
{
    for (auto it = m_WaitingAdd.begin(); it != m_WaitingAdd.end();)
    {
        (*it)->hostState.store(HostAddRequested, std::memory_order_release);
        if (!m_Requests.Push(*it))
        {
            (*it)->hostState.store(HostWaiting, std::memory_order_release);
            break;
        }
        it = m_WaitingAdd.erase(it);
    }
    for (auto it = m_WaitingRemove.begin(); it != m_WaitingRemove.end();)
    {
        // A host added but not yet acknowledged waits for its acknowledgement.
        if ((*it)->hostState.load(std::memory_order_acquire) == HostAddRequested)
        {
            ++it;
            continue;
        }
        (*it)->hostState.store(HostRemoveRequested, std::memory_order_release);
        if (!m_Requests.Push(*it))
        {
            (*it)->hostState.store(HostActive, std::memory_order_release);
            break;
        }
        it = m_WaitingRemove.erase(it);
    }
}

TransportEventType TransportManager::Receive(int& hostId, uint16_t& connectionId, uint8_t& channelId, uint8_t* buffer, uint32_t size,
                                             uint32_t& received, uint8_t& error)
{
    if (!Housekeeping())
        return EventNothing;
    const size_t count = m_Active.size();
    if (count == 0)
        return EventNothing;
    size_t start = 0;
    for (size_t i = 0; i < count; ++i)
        if (m_LastEventHost >= 0 && m_Active[i] == HostForTesting(m_LastEventHost))
            start = i + 1;
    for (size_t step = 0; step < count; ++step)
    {
        TransportHost* host = m_Active[(start + step) % count];
        const TransportEventType type = host->Poll(connectionId, channelId, buffer, size, received, error);
        if (type == EventNothing && error == ErrOk)
            continue;
        for (size_t i = 0; i < m_Hosts.size(); ++i)
            if (m_Hosts[i].get() == host)
                hostId = static_cast<int>(i);
        if (type != EventNothing)
            m_LastEventHost = hostId;
        return type;
    }
    return EventNothing;
}

TransportEventType TransportManager::ReceiveFromHost(int hostId, uint16_t& connectionId, uint8_t& channelId, uint8_t* buffer, uint32_t size,
                                                     uint32_t& received, uint8_t& error)
{
    if (!Housekeeping())
        return EventNothing;
    TransportHost* host = CheckHost(hostId, error);
    if (host == nullptr || host->hostState.load(std::memory_order_acquire) != HostActive)
        return EventNothing;
    return host->Poll(connectionId, channelId, buffer, size, received, error);
}

uint16_t TransportManager::Connect(int hostId, const char* address, int port, uint16_t specialId, uint8_t& error)
{
    TransportHost* host = CheckHost(hostId, error);
    return host != nullptr ? host->Connect(address, port, specialId, error) : 0;
}

uint16_t TransportManager::ConnectEndPoint(int hostId, const void* address, size_t length, uint16_t specialId, uint8_t& error)
{
    TransportHost* host = CheckHost(hostId, error);
    return host != nullptr ? host->ConnectEndPoint(address, length, specialId, error) : 0;
}

uint16_t TransportManager::ConnectWithSimulator(int, const char*, int, uint16_t, uint8_t&)
{
    LogManager(kError, "%s", kSimulationText);
    return 0;
}

bool TransportManager::Disconnect(int hostId, uint16_t connectionId, uint8_t& error)
{
    TransportHost* host = CheckHost(hostId, error);
    return host != nullptr && host->Disconnect(connectionId, error);
}

bool TransportManager::Send(int hostId, uint16_t connectionId, uint8_t channelId, const uint8_t* data, uint32_t size, uint8_t& error)
{
    TransportHost* host = CheckHost(hostId, error);
    return host != nullptr && host->Send(connectionId, channelId, data, size, error);
}

bool TransportManager::StartSendMulticast(int hostId, uint8_t channelId, const uint8_t* data, uint32_t size, uint8_t& error)
{
    TransportHost* host = CheckHost(hostId, error);
    return host != nullptr && host->StartSendMulticast(channelId, data, size, error);
}

bool TransportManager::SendMulticast(int hostId, uint16_t connectionId, uint8_t& error)
{
    TransportHost* host = CheckHost(hostId, error);
    return host != nullptr && host->SendMulticast(connectionId, error);
}

bool TransportManager::FinishSendMulticast(int hostId, uint8_t& error)
{
    TransportHost* host = CheckHost(hostId, error);
    return host != nullptr && host->FinishSendMulticast(error);
}

void TransportManager::SetPacketStat(int direction, int kind, int messages, int)
{
    if (kind < 0 || kind >= 255)
        return;
    (direction == 0 ? m_IncomingStats : m_OutgoingStats)[kind] = static_cast<uint32_t>(messages);
}

uint32_t TransportManager::PacketStat(int direction, int kind) const
{
    return kind < 0 || kind >= 255 ? 0 : (direction == 0 ? m_IncomingStats : m_OutgoingStats)[kind];
}

// -------------------------------------------------------------- network thread

void* TransportManager::ThreadEntry(void* self)
{
    static_cast<TransportManager*>(self)->ThreadLoop();
    return nullptr;
}

void TransportManager::ThreadLoop()
{
    while (!m_Quit.load(std::memory_order_acquire))
    {
        if (!m_Wake.load(std::memory_order_acquire))
        {
            m_Semaphore.WaitForSignal();
            continue;
        }
        const auto start = std::chrono::steady_clock::now();
        ThreadHostRequests();
        if (m_Config.ReactorModel == 1)
            ThreadReactorFixedRate();
        else
            ThreadReactorSelect();
        const double elapsed = MillisecondsSince(start);
        m_SmoothedIteration.store(0.05 * elapsed + 0.95 * m_SmoothedIteration.load(std::memory_order_relaxed), std::memory_order_relaxed);
        if (m_ThreadHosts.empty() && !m_Quit.load(std::memory_order_acquire))
            m_Semaphore.WaitForSignal(static_cast<int>(m_Config.ThreadAwakeTimeout));
    }
}

void TransportManager::ThreadHostRequests()
{
    while (TransportHost* host = m_Requests.Pop())
    {
        const uint32_t state = host->hostState.load(std::memory_order_acquire);
        if (state == HostAddRequested)
            m_ThreadHosts.push_back(host);
        else if (state == HostRemoveRequested)
        {
            m_ThreadHosts.erase(std::remove(m_ThreadHosts.begin(), m_ThreadHosts.end(), host), m_ThreadHosts.end());
            host->NetClose();
        }
        else
            printf_console("Host is in the wrong state %d\n", static_cast<int>(state));
        while (!m_Acknowledged.Push(host))
            Thread::Sleep(0.001);
    }
}

uint32_t TransportManager::ThreadReceiveAll(uint32_t budget)
{
    uint32_t taken = 0;
    for (TransportHost* host : m_ThreadHosts)
        if (taken < budget)
            taken += host->NetReceiveStep(budget - taken);
    return taken;
}

void TransportManager::ThreadUpdateHosts(QornTime now)
{
    for (TransportHost* host : m_ThreadHosts)
        host->NetUpdate(now);
}

void TransportManager::ThreadReactorSelect()
{
    fd_set readable;
    FD_ZERO(&readable);
    int highest = -1;
    int sockets = 0;
    for (TransportHost* host : m_ThreadHosts)
    {
        const int handle = host->SocketHandle();
        if (handle < 0 || handle >= FD_SETSIZE || FD_ISSET(handle, &readable) || sockets >= 64)
            continue;
        FD_SET(handle, &readable);
        highest = std::max(highest, handle);
        ++sockets;
    }
    const int awake = static_cast<int>(m_Config.ThreadAwakeTimeout);
    if (m_RemainingWait > awake)
    {
        m_RemainingWait = awake;
        m_TickBegan = GetQornTime();
    }
    timeval timeout{m_RemainingWait / 1000, (m_RemainingWait % 1000) * 1000};
    const int ready = highest < 0 ? 0 : select(highest + 1, &readable, nullptr, nullptr, &timeout);
    if (ready <= 0)
    {
        ThreadUpdateHosts(GetQornTime());
        m_RemainingWait = awake;
        m_TickBegan = GetQornTime();
        return;
    }
    uint32_t budget = m_Config.ReactorMaximumReceivedMessages;
    for (TransportHost* host : m_ThreadHosts)
    {
        const int handle = host->SocketHandle();
        if (handle >= 0 && handle < FD_SETSIZE && FD_ISSET(handle, &readable) && budget > 0)
            budget -= std::min(budget, host->NetReceiveStep(budget));
    }
    const QornTime now = GetQornTime();
    m_RemainingWait -= static_cast<int>(now - m_TickBegan);
    m_TickBegan = now;
    if (m_RemainingWait < 0)
    {
        ThreadUpdateHosts(now);
        m_RemainingWait = awake;
    }
}

void TransportManager::ThreadReactorFixedRate()
{
    ThreadReceiveAll(m_Config.ReactorMaximumReceivedMessages);
    ThreadUpdateHosts(GetQornTime());
    const double sleep = m_Config.ThreadAwakeTimeout - m_SmoothedIteration.load(std::memory_order_relaxed);
    if (sleep > 0)
        Thread::Sleep(sleep / 1000.0);
}

void TransportManager::RunIteration()
{
    ThreadHostRequests();
    ThreadReceiveAll(m_Config.ReactorMaximumReceivedMessages);
    const QornTime now = GetQornTime();
    if (!m_Updated || !IsAfter(m_LastUpdate + m_Config.ThreadAwakeTimeout, now))
    {
        m_Updated = true;
        m_LastUpdate = now;
        ThreadUpdateHosts(now);
    }
}
} // namespace qorn
