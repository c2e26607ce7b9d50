/*
 * Runs the networking library behind one global manager: API calls add, remove and poll hosts,
 * while a network thread does the socket work. The two sides share hosts through two queues. The
 * API side sets a host's hostState and pushes it to m_Requests; the thread updates m_ThreadHosts
 * and returns the host through m_Acknowledged, where HousekeepingStep makes it active or destroys
 * it. A host is therefore freed only once the thread has let go of it, or if the thread never
 * received it. Init must come before other use and Shutdown after it. With ReactorModel 2 no
 * thread starts, and RunIteration does one pass on the caller's thread.
 */
#include "Runtime/Network/Qorn/QornManager.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Serialize/Interfaces/ModuleInterfaces.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qorn
{
namespace
{
// The one instance, created by Init and deleted by Shutdown; null outside that span.
TransportManager* g_Manager = nullptr;

// The format attribute lets the compiler check arguments against the format string. The text is
// built in a 512-byte buffer, so longer messages are cut to 511 characters.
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

// Uses the steady clock, so a change of the system time cannot make an iteration look negative or
// very long.
double MillisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}
} // namespace

TransportManager::TransportManager(const GlobalConfig& config) : m_Config(config), m_Random(WallClockSeed())
{
    // Models are 0 for select, 1 for fixed rate and 2 for no thread; a larger value falls back to
    // 0.
    if (m_Config.ReactorModel > 2)
        m_Config.ReactorModel = 0;
    m_Buses = std::make_unique<MessageBuses>(m_Config.MaxPacketSize, m_Config.ReactorMaximumReceivedMessages,
                                             m_Config.ReactorMaximumSentMessages);
    const int found = GetBroadcastAddresses(m_Broadcast.data(), kBroadcastAddressLimit);
    // A negative result counts as no addresses, which StartBroadcastDiscovery later reports as an
    // error.
    m_BroadcastCount = found < 0 ? 0 : found;
    m_Thread.SetName("Qorn");
}

TransportManager::~TransportManager()
{
    if (m_Thread.IsRunning())
    {
        // Quit is set before the wake-up. A parked thread sits in WaitForSignal, so without the
        // signal it would not see m_Quit and the wait for its exit would not end.
        m_Quit.store(true, std::memory_order_release);
        m_Wake.store(true, std::memory_order_release);
        m_Semaphore.Signal();
        m_Thread.WaitForExit(false);
    }
    // Hosts first: their records return buffers to the buses.
    m_Active.clear();
    // These lists and the web socket pointer do not own what they refer to, so they are emptied
    // before the owners below are destroyed.
    m_WaitingAdd.clear();
    m_WaitingRemove.clear();
    m_ThreadWebSocket.store(nullptr, std::memory_order_seq_cst);
    m_WebSocket.reset();
    m_Hosts.clear();
    m_Buses.reset();
}

void TransportManager::Init(const GlobalConfig& config)
{
    // A second Init is ignored and its config is not applied; Shutdown has to come first.
    if (g_Manager != nullptr)
        return;
    g_Manager = new TransportManager(config);
    SetINetwork(g_Manager);
    // The thread starts last, when the manager is fully built and registered.
    if (g_Manager->m_Config.ReactorModel != 2)
        g_Manager->m_Thread.Run(&TransportManager::ThreadEntry, g_Manager);
}

void TransportManager::Shutdown()
{
    if (g_Manager == nullptr)
        return;
    SetINetwork(nullptr);
    // The global is cleared before the delete, so Get and IsStarted already report no manager
    // while the destructor waits for the thread.
    TransportManager* manager = g_Manager;
    g_Manager = nullptr;
    delete manager;
}

bool TransportManager::IsStarted() { return g_Manager != nullptr; }

TransportManager* TransportManager::Get() { return g_Manager; }

// Same as Get, but logs an error when Init has not run. It still returns null then, so callers
// must check the result.
TransportManager* TransportManager::Require()
{
    if (g_Manager == nullptr)
        LogManager(kError, "Before using the library you should call Init() and do not forget to call Shutdown() afterwards");
    return g_Manager;
}

// Lets a parked network thread run. The flag is set before the signal because ThreadLoop checks
// the flag again after waking and would go back to waiting if it were still false.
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
    // Removed hosts leave null slots in m_Hosts, so its size is not the number of live hosts and
    // the slots are counted instead.
    const int count = static_cast<int>(std::count_if(m_Hosts.begin(), m_Hosts.end(), [](const auto& host) { return host != nullptr; }));
    if (count >= kMaxHosts)
    {
        LogManager(kError, "maximum hosts cannot exceed {%d}", kMaxHosts);
        return -1;
    }
    // Nonzero simulation delays are refused, so a host can be added only with both values at 0.
    if (simulationMin != 0 || simulationMax != 0)
    {
        LogManager(kError, "%s", kSimulationText);
        return -1;
    }
    // A packet must fit the data area of a bus block, behind its header.
    const uint32_t capacity = m_Buses->packets.DataCapacity();
    // The default config and all special ones are checked, since a connection may use any of them.
    std::vector<const ConnectionConfig*> configs{&topology->DefaultConfig};
    for (const ConnectionConfig& special : topology->SpecialConfigs)
        configs.push_back(&special);
    for (const ConnectionConfig* config : configs)
    {
        // A fragment needs 8 bytes beyond its own size. With a capacity of 1400, a FragmentSize of
        // 1392 passes and 1393 is refused.
        if (config->PacketSize > capacity || config->FragmentSize + 8u > capacity)
        {
            LogManager(kError,
                       "Packet size {%d} (fragment size {%d}) does not fit the %u data bytes of a message buffer of MaxPacketSize {%d}",
                       config->PacketSize, config->FragmentSize, capacity, m_Config.MaxPacketSize);
            return -1;
        }
    }
    auto host = std::make_unique<TransportHost>(*topology, *m_Buses, m_Counters, m_Random.Next(), GetQornTime());
    // The port range is tested before the cast to 16 bits, which would otherwise turn 65536 into
    // 0. On failure the unique_ptr destroys the host, and no slot has been taken.
    if (port < 0 || port > 65535 || !host->Open(ip, static_cast<uint16_t>(port)))
    {
        LogManager(kError,
                   "Cannot open socket on ip {%s} and port {%d}; check please your network, most probably port has been already occupied",
                   ip != nullptr ? ip : "*", port);
        return -1;
    }
    // The lowest free slot is reused, so ids stay small but come back after a removal: with slots
    // 0 and 2 in use and 1 empty, the new host gets id 1.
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
    // Only an idle manager can have a parked thread, because HousekeepingStep clears m_Wake only
    // while m_Active is empty.
    const bool wasIdle = m_Active.empty();
    // The state must be set before the push, because the thread reads it as soon as it pops the
    // host.
    raw->hostState.store(HostAddRequested, std::memory_order_release);
    if (!m_Requests.Push(raw))
    {
        // The request queue is full, so the thread has not seen the host. HostWaiting marks that,
        // and OfferWaiting pushes it later.
        raw->hostState.store(HostWaiting, std::memory_order_release);
        m_WaitingAdd.push_back(raw);
    }
    if (wasIdle)
        Wake();
    return id;
}

// Creates the single web socket host. It bypasses the request queues and the m_Hosts table and is
// known by the fixed id kWebSocketHostId.
int TransportManager::AddWebSocketHost(const HostTopology* topology, int port, const char* ip)
{
    if (topology == nullptr)
    {
        LogManager(kError, "topology is not defined");
        return -1;
    }
    if (m_WebSocket != nullptr)
    {
        LogManager(kError, "web socket server has been already existed");
        return -1;
    }
    std::unique_ptr<WebSocketHost> host = WebSocketHost::Create(*topology, port, ip, m_Buses->received);
    if (host == nullptr)
    {
        LogManager(kError, "Cannot initialize web socket server");
        return -1;
    }
    m_WebSocket = std::move(host);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    // Ownership is settled before the pointer is published to the thread. The pointer then stays
    // valid until the destructor, since RemoveHost refuses to remove this host.
    m_ThreadWebSocket.store(m_WebSocket.get(), std::memory_order_seq_cst);
    if (m_Active.empty())
        Wake();
    return kWebSocketHostId;
}

// Starts the removal of a host. True means the removal was accepted, not that the host is gone:
// except for a waiting host, the slot stays filled until the thread acknowledges.
bool TransportManager::RemoveHost(int hostId)
{
    Housekeeping();
    if (hostId == kWebSocketHostId)
    {
        // Removing a web socket host that was never added counts as success.
        if (m_WebSocket == nullptr)
            return true;
        LogManager(kError, "Added web socket host cannot be dynamically removed");
        return false;
    }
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
    // The thread has never been given this host, so it can be destroyed at once.
    case HostWaiting:
        m_WaitingAdd.erase(std::remove(m_WaitingAdd.begin(), m_WaitingAdd.end(), host), m_WaitingAdd.end());
        m_Hosts[hostId].reset();
        return true;
    // The thread may already hold this host or be about to, so it cannot be freed or requested
    // again yet. It is only marked, and HousekeepingStep turns the pending add into a removal when
    // the acknowledgement arrives.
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
        // Set before the push, as the thread chooses between adding and removing by this state
        // alone.
        host->hostState.store(HostRemoveRequested, std::memory_order_release);
        // Taken out of m_Active right away, so Receive stops polling the host while its removal is
        // still under way.
        m_Active.erase(std::remove(m_Active.begin(), m_Active.end(), host), m_Active.end());
        host->removed = true;
        // With a full queue the host is kept in m_WaitingRemove, and OfferWaiting tries again.
        if (!m_Requests.Push(host))
            m_WaitingRemove.push_back(host);
        return true;
    }
}

// Checks an id step by step to find and log the exact reason it is bad. If nothing is wrong with
// it, the host is returned and error is left as it was.
TransportHost* TransportManager::RefuseHost(int hostId, uint8_t& error)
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
    // A host marked as removed is treated as deleted, although its object lives on until the
    // thread acknowledges.
    if (host == nullptr || host->removed)
    {
        LogManager(kError, "host id {%d} has been already deleted", hostId);
        error = ErrBadHost;
        return nullptr;
    }
    return host;
}

// Like CheckHost, but the web socket id gives ErrBadOperation. Used by the relay, discovery and
// connection info calls, which work only on table hosts.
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
    // Looks the host up directly instead of through CheckUdpHost, so a bad id gives ErrBadChannel
    // here rather than ErrBadHost.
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
    // The outputs are cleared first, so a refused host id leaves zeros and not the caller's old
    // values.
    port = 0;
    networkId = 0;
    peerSlot = 0;
    TransportHost* host = CheckUdpHost(hostId, error);
    return host != nullptr ? host->GetConnectionInfo(connectionId, port, networkId, peerSlot, error) : VelkaStr();
}

// Handles at most one acknowledgement, then retries waiting requests. Returns false only when that
// acknowledgement left nothing active or pending; Receive and ReceiveFromHost stop at once when
// Housekeeping returns false.
bool TransportManager::HousekeepingStep()
{
    if (TransportHost* host = m_Acknowledged.Pop())
    {
        const uint32_t state = host->hostState.load(std::memory_order_acquire);
        if (state == HostAddRequested)
        {
            // RemoveHost was called while the add was pending. The host must leave m_WaitingRemove
            // before it is pushed, or OfferWaiting would later push it a second time.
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
                // From here on Receive and ReceiveFromHost will poll the host.
                host->hostState.store(HostActive, std::memory_order_release);
                m_Active.push_back(host);
            }
        }
        else if (state == HostRemoveRequested)
        {
            // The thread has dropped the host and closed it, so this reset is where it is
            // destroyed and its id becomes free.
            for (auto& entry : m_Hosts)
                if (entry.get() == host)
                    entry.reset();
        }
        // The thread may be parked only if no request is still under way. The scan of m_Hosts
        // catches hosts that sit in a queue and so appear in none of the lists.
        if (m_Active.empty() && m_WaitingAdd.empty() && m_WaitingRemove.empty() && m_WebSocket == nullptr &&
            std::none_of(m_Hosts.begin(), m_Hosts.end(), [](const auto& entry) {
                return entry != nullptr && entry->hostState.load(std::memory_order_acquire) != HostActive;
            }))
        {
            m_Wake.store(false, std::memory_order_release);
            return false;
        }
    }
    if (!m_WaitingAdd.empty() || !m_WaitingRemove.empty())
        OfferWaiting();
    return true;
}

// Retries requests that found the queue full, adds before removals. In both loops the state is set
// before the push, because the thread may read it immediately, and is put back if the push fails.
// A failed push ends the loop, and the rest wait for the next call.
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

// Returns at most one event per call, so callers repeat it until EventNothing. The web socket host
// is asked first, then the active hosts in turn.
TransportEventType TransportManager::Receive(int& hostId, uint16_t& connectionId, uint8_t& channelId, uint8_t* buffer, uint32_t size,
                                             uint32_t& received, uint8_t& error)
{
    if (m_WebSocket != nullptr)
    {
        const TransportEventType type = m_WebSocket->Poll(connectionId, channelId, buffer, size, received, error);
        // An error without an event is returned too, with hostId set so the caller knows where it
        // came from.
        if (type != EventNothing || error != ErrOk)
        {
            hostId = kWebSocketHostId;
            return type;
        }
    }
    if (!Housekeeping())
        return EventNothing;
    const size_t count = m_Active.size();
    if (count == 0)
        return EventNothing;
    // Round robin: the host after the one of the last event goes first.
    const TransportHost* last = m_LastEventHost >= 0 ? HostForTesting(m_LastEventHost) : nullptr;
    // Example: with three active hosts and the last event from index 1, the order is 2, 0, 1.
    // Without a previous event, or if that host is no longer active, polling starts at 0.
    size_t index = 0;
    // The last event's place in the table, unless the table changed since.
    if (last != nullptr && m_LastEventIndex < count && m_Active[m_LastEventIndex] == last)
        index = m_LastEventIndex + 1;
    else if (last != nullptr)
        for (size_t i = 0; i < count; ++i)
            if (m_Active[i] == last)
                index = i + 1;
    for (size_t step = 0; step < count; ++step, ++index)
    {
        if (index >= count)
            index -= count;
        TransportHost* host = m_Active[index];
        const TransportEventType type = host->Poll(connectionId, channelId, buffer, size, received, error);
        if (type == EventNothing && error == ErrOk)
            continue;
        // Host pointers are unique in the table, so the last event's host
        // needs no search.
        if (host == last)
            hostId = m_LastEventHost;
        else
            for (size_t i = 0; i < m_Hosts.size(); ++i)
                if (m_Hosts[i].get() == host)
                    hostId = static_cast<int>(i);
        // Only a real event moves the starting point; a host that just reports an error does not
        // use up its turn.
        if (type != EventNothing)
        {
            m_LastEventHost = hostId;
            m_LastEventIndex = index;
        }
        return type;
    }
    return EventNothing;
}

// Polls one chosen host and leaves the round-robin position of Receive alone.
TransportEventType TransportManager::ReceiveFromHost(int hostId, uint16_t& connectionId, uint8_t& channelId, uint8_t* buffer, uint32_t size,
                                                     uint32_t& received, uint8_t& error)
{
    if (hostId == kWebSocketHostId && m_WebSocket != nullptr)
        return m_WebSocket->Poll(connectionId, channelId, buffer, size, received, error);
    if (!Housekeeping())
        return EventNothing;
    TransportHost* host = CheckHost(hostId, error);
    // A host whose add is not yet acknowledged simply has no events; this state is not reported as
    // an error.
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

// Always refused, whatever the arguments. Connection id 0 is the failure value, as in the other
// connect calls, but error is not written.
uint16_t TransportManager::ConnectWithSimulator(int, const char*, int, uint16_t, uint8_t&)
{
    LogManager(kError, "%s", kSimulationText);
    return 0;
}

bool TransportManager::Disconnect(int hostId, uint16_t connectionId, uint8_t& error)
{
    // The web socket host is not in m_Hosts, so its id is handled before the table lookup. If no
    // such host exists, CheckHost deals with the id.
    if (hostId == kWebSocketHostId && m_WebSocket != nullptr)
        return m_WebSocket->Disconnect(connectionId, error);
    TransportHost* host = CheckHost(hostId, error);
    return host != nullptr && host->Disconnect(connectionId, error);
}

bool TransportManager::Send(int hostId, uint16_t connectionId, uint8_t channelId, const uint8_t* data, uint32_t size, uint8_t& error)
{
    if (hostId == kWebSocketHostId && m_WebSocket != nullptr)
        return m_WebSocket->Send(connectionId, channelId, data, size, error);
    TransportHost* host = CheckHost(hostId, error);
    return host != nullptr && host->Send(connectionId, channelId, data, size, error);
}

// A multicast takes three calls on the same host: this one hands over the data, SendMulticast
// names each receiver and FinishSendMulticast ends it.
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

// ------------------------------------------------------------------ discovery

void TransportManager::SetBroadcastAddressesForTesting(const uint32_t* addresses, int count)
{
    // A negative count becomes 0 and a count over the limit is cut to it, so the copy stays inside
    // m_Broadcast.
    m_BroadcastCount = std::clamp(count, 0, kBroadcastAddressLimit);
    for (int i = 0; i < m_BroadcastCount; ++i)
        m_Broadcast[i] = addresses[i];
}

// Prepares the datagram that ThreadBroadcast then sends at each interval. There is one broadcaster
// for the whole manager, so only one discovery can run, whichever host starts it.
bool TransportManager::StartBroadcastDiscovery(int hostId, int port, int key, int version, int subversion, const uint8_t* payload,
                                               uint32_t size, int interval, uint8_t& error)
{
    // The port must be 1 to 65534. Key, version and subversion may be 0 but not negative, as they
    // are cast to unsigned below.
    if (port <= 0 || port >= 0xFFFF || key < 0 || version < 0 || subversion < 0)
    {
        LogManager(kError, "check parameters, all parameters should be > 0 and broadcastPort < 0xFFFF, key, version, subversion < "
                           "0xFFFFFFFF");
        error = ErrBadOperation;
        return false;
    }
    TransportHost* host = CheckUdpHost(hostId, error);
    if (host == nullptr)
        return false;
    if (m_BroadcastCount == 0)
    {
        LogManager(kError, "By some reason host doesn't have broadcast addreses");
        error = ErrBadOperation;
        return false;
    }
    // Without a payload the datagram carries only the header, whatever size was given.
    if (payload == nullptr)
        size = 0;
    if (size > static_cast<uint32_t>(m_Config.MaxPacketSize) - kBroadcastHeaderSize)
    {
        LogManager(kError, "Broadcast message is too long to be sent");
        error = ErrMessageTooLong;
        return false;
    }
    // The socket is opened on the first start and kept for later ones. The address list is copied
    // here as well, so changing m_Broadcast afterwards does not affect an existing sender.
    if (m_BroadcasterOwner == nullptr)
    {
        auto sender = std::make_unique<BroadcastSender>();
        const int handle = socket(AF_INET, SOCK_DGRAM, 0);
        if (handle < 0)
        {
            LogManager(kError, "Cannot open broadcasting socket");
            error = ErrNoResources;
            return false;
        }
        sender->socket = std::make_unique<DatagramSocket>(handle);
        if (!sender->socket->IsReady() || !sender->socket->SetBroadcast())
        {
            LogManager(kError, "Cannot set broadcast option for socket");
            error = ErrNoResources;
            return false;
        }
        sender->socket->SetFamily(kSocketFamilyIPv4);
        sender->addresses = m_Broadcast;
        sender->addressCount = m_BroadcastCount;
        m_BroadcasterOwner = std::move(sender);
        // Published only when the socket and addresses are complete, since the thread may use the
        // sender as soon as it sees the pointer.
        m_Broadcaster.store(m_BroadcasterOwner.get(), std::memory_order_release);
    }
    BroadcastSender& sender = *m_BroadcasterOwner;
    // State 0 is stopped, 1 running and 2 asked to stop. A start is allowed in state 2, because
    // the thread's move from 2 to 0 fails once the state is 1 again.
    if (sender.state.load(std::memory_order_seq_cst) == 1)
    {
        LogManager(kError, "Broadcast discovery has been already running. Stop discovery first before repeat this call");
        error = ErrBadOperation;
        return false;
    }
    {
        // After a stop the thread may still be in the middle of a send, so the lock keeps the
        // datagram from being resized under it.
        std::lock_guard<std::mutex> guard(sender.lock);
        sender.port = static_cast<uint16_t>(port);
        // Counting starts now, so the first datagram goes out after one interval and not
        // immediately.
        sender.lastSent = GetQornTime();
        sender.interval = static_cast<uint32_t>(std::max(interval, 0));
        sender.datagram.resize(kBroadcastHeaderSize + size);
        // The datagram carries the local port of the host, not that of the broadcast socket; a
        // negative result is written as 0.
        const int ownPort = host->LocalPort();
        WriteBroadcast(
            sender.datagram.data(), static_cast<uint16_t>(ownPort < 0 ? 0 : ownPort),
            MakeBroadcastCredentials(static_cast<uint32_t>(key), static_cast<uint32_t>(version), static_cast<uint32_t>(subversion)),
            payload, size);
    }
    std::atomic_thread_fence(std::memory_order_seq_cst);
    // Set last, so the thread never sends a half-written datagram.
    sender.state.store(1, std::memory_order_seq_cst);
    return true;
}

int TransportManager::StopBroadcastDiscovery()
{
    if (m_BroadcasterOwner == nullptr)
    {
        LogManager(kError, "Broadcasting socket doesn't exist");
        return 0;
    }
    // On failure the exchange stores the actual state in previous. The result is therefore 1 if
    // this call stopped a running broadcast, 2 if a stop was already pending and 0 if nothing was
    // running.
    uint32_t previous = 1;
    // Only a running broadcaster is asked to stop; the thread moves 2 to 0.
    m_BroadcasterOwner->state.compare_exchange_strong(previous, 2, std::memory_order_seq_cst);
    return static_cast<int>(previous);
}

bool TransportManager::IsBroadcastDiscoveryRunning() const
{
    // A broadcast that was asked to stop counts as running until the thread has moved the state to
    // 0.
    return m_BroadcasterOwner != nullptr && m_BroadcasterOwner->state.load(std::memory_order_seq_cst) != 0;
}

void TransportManager::SetBroadcastCredentials(int hostId, int key, int version, int subversion, uint8_t& error)
{
    if (TransportHost* host = CheckUdpHost(hostId, error))
        host->SetBroadcastCredentials(static_cast<uint32_t>(key), static_cast<uint32_t>(version), static_cast<uint32_t>(subversion));
}

VelkaStr TransportManager::GetBroadcastConnectionInfo(int hostId, int& port, uint8_t& error)
{
    port = 0;
    TransportHost* host = CheckUdpHost(hostId, error);
    if (host == nullptr)
        return VelkaStr();
    VelkaStr address;
    if (!host->GetBroadcastSender(address, port))
    {
        LogManager(kError, "No diecovery message received");
        error = ErrBadOperation;
        return VelkaStr();
    }
    return address;
}

void TransportManager::GetBroadcastConnectionMessage(int hostId, uint8_t* buffer, uint32_t size, uint32_t& received, uint8_t& error)
{
    received = 0;
    TransportHost* host = CheckUdpHost(hostId, error);
    if (host == nullptr)
        return;
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    if (!host->GetBroadcastPayload(data, length))
    {
        LogManager(kError, "No diecovery message received");
        error = ErrBadOperation;
        return;
    }
    // The full length is reported even when the buffer is too small, so the caller can retry. A
    // 120-byte message with a 64-byte buffer gives received 120, ErrMessageTooLong and no copied
    // bytes.
    received = length;
    if (length > size || (buffer == nullptr && length > 0))
    {
        error = ErrMessageTooLong;
        return;
    }
    if (length > 0)
        std::memcpy(buffer, data, length);
}

// Runs once per iteration on the network side: it completes a requested stop or, when the interval
// has passed, sends the datagram to each broadcast address.
void TransportManager::ThreadBroadcast(QornTime now)
{
    BroadcastSender* sender = m_Broadcaster.load(std::memory_order_acquire);
    if (sender == nullptr || sender->addressCount == 0)
        return;
    uint32_t state = sender->state.load(std::memory_order_seq_cst);
    if (state == 2)
    {
        // An exchange and not a plain store, so that a restart made since the load above is not
        // overwritten with 0.
        sender->state.compare_exchange_strong(state, 0, std::memory_order_seq_cst);
        return;
    }
    if (state != 1)
        return;
    std::lock_guard<std::mutex> guard(sender->lock);
    // The state is read again because a stop may have arrived before the lock was taken.
    if (sender->state.load(std::memory_order_seq_cst) != 1 || !IsAfter(now, sender->lastSent + sender->interval))
        return;
    for (int i = 0; i < sender->addressCount; ++i)
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(sender->port);
        // The stored addresses are used unchanged and so must already be in network byte order,
        // unlike the port.
        to.sin_addr.s_addr = sender->addresses[i];
        sender->socket->SendTo(sender->datagram.data(), sender->datagram.size(), reinterpret_cast<const sockaddr*>(&to), sizeof(to));
    }
    sender->lastSent = now;
}

void TransportManager::SetPacketStat(int direction, int kind, int messages, int)
{
    // Valid kinds are 0 to 254; others are ignored here and read as 0 in PacketStat. Direction 0
    // is incoming and any other value outgoing.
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

// Repeats iterations until m_Quit is set. While m_Wake is false it blocks on the semaphore, and
// after each signal it goes back to test both flags.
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
        // The web socket is serviced and host requests are applied before the reactor runs, so a
        // newly added host is read in the same iteration.
        ThreadServiceWebSocket();
        ThreadHostRequests();
        if (m_Config.ReactorModel == 1)
            ThreadReactorFixedRate();
        else
            ThreadReactorSelect();
        ThreadBroadcast(GetQornTime());
        const double elapsed = MillisecondsSince(start);
        // A moving average that gives the newest iteration a weight of 5 percent: with an average
        // of 2 ms, an iteration of 10 ms moves it to 2.4 ms.
        m_SmoothedIteration.store(0.05 * elapsed + 0.95 * m_SmoothedIteration.load(std::memory_order_relaxed), std::memory_order_relaxed);
        // Nothing to wait on in select: the awake period passes here.
        const bool waited = m_Config.ReactorModel == 1 ? !m_ThreadHosts.empty() : m_Selected;
        // Without this pause the loop would spin when there is nothing to select on or no host to
        // serve. A signal ends it early, so a new host or shutdown need not wait for the timeout.
        if (!waited && !m_Quit.load(std::memory_order_acquire))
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
            // The host leaves the list and is closed before it is acknowledged, because the API
            // side may destroy it right after the push.
            m_ThreadHosts.erase(std::remove(m_ThreadHosts.begin(), m_ThreadHosts.end(), host), m_ThreadHosts.end());
            host->NetClose();
        }
        else
            printf_console("Host is in the wrong state %d\n", static_cast<int>(state));
        // An acknowledgement must not be lost, or the host would stay pending for good. If the
        // queue is full, the thread sleeps a millisecond at a time until HousekeepingStep has made
        // room.
        while (!m_Acknowledged.Push(host))
            Thread::Sleep(0.001);
    }
}

// Shares one budget among the hosts in list order: with a budget of 100, a first host that takes
// 70 leaves at most 30 for the rest.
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

// Waits for incoming data but still updates the hosts about once per ThreadAwakeTimeout.
// m_RemainingWait holds what is left of the current period and carries over between calls, so
// steady traffic cannot put the updates off.
void TransportManager::ThreadReactorSelect()
{
    fd_set readable;
    FD_ZERO(&readable);
    int highest = -1;
    int sockets = 0;
    for (TransportHost* host : m_ThreadHosts)
    {
        const int handle = host->SocketHandle();
        // An fd_set holds only handles from 0 to FD_SETSIZE - 1, and setting one outside that
        // range would write past it. A host skipped here is still updated.
        if (handle < 0 || handle >= FD_SETSIZE || FD_ISSET(handle, &readable) || sockets >= 64)
            continue;
        FD_SET(handle, &readable);
        highest = std::max(highest, handle);
        ++sockets;
    }
    // The web-socket sessions wake the thread too; their frames are read by
    // the library at the next iteration's service.
    if (WebSocketHost* webSocket = m_ThreadWebSocket.load(std::memory_order_acquire))
        sockets += webSocket->AddReadFds(readable, highest, 64);
    // Tells ThreadLoop whether select had a socket to wait on; if not, the loop does the waiting
    // itself.
    m_Selected = highest >= 0;
    const int awake = static_cast<int>(m_Config.ThreadAwakeTimeout);
    // Starts a new period when the stored wait is longer than the configured one.
    if (m_RemainingWait > awake)
    {
        m_RemainingWait = awake;
        m_TickBegan = GetQornTime();
    }
    // Splits milliseconds into seconds and microseconds: 1500 ms becomes 1 s and 500000 us.
    timeval timeout{m_RemainingWait / 1000, (m_RemainingWait % 1000) * 1000};
    const int ready = highest < 0 ? 0 : select(highest + 1, &readable, nullptr, nullptr, &timeout);
    // A timeout, a failed select and having no sockets all end the period: the hosts are updated
    // and a full wait begins.
    if (ready <= 0)
    {
        ThreadUpdateHosts(GetQornTime());
        m_RemainingWait = awake;
        m_TickBegan = GetQornTime();
        return;
    }
    uint32_t budget = m_Config.ReactorMaximumReceivedMessages;
    // Only hosts that select reported are read, until the budget is used up. Data left in a socket
    // makes the next select return at once.
    for (TransportHost* host : m_ThreadHosts)
    {
        const int handle = host->SocketHandle();
        if (handle >= 0 && handle < FD_SETSIZE && FD_ISSET(handle, &readable) && budget > 0)
            budget -= std::min(budget, host->NetReceiveStep(budget));
    }
    const QornTime now = GetQornTime();
    // With a period of 10 ms, data arriving after 4 ms leaves 6 ms for the next select. At exactly
    // 0 the next select just polls; below 0 the update runs here.
    m_RemainingWait -= static_cast<int>(now - m_TickBegan);
    m_TickBegan = now;
    if (m_RemainingWait < 0)
    {
        ThreadUpdateHosts(now);
        m_RemainingWait = awake;
    }
}

// Reads and updates all hosts on each pass without waiting for data, then sleeps.
void TransportManager::ThreadReactorFixedRate()
{
    ThreadReceiveAll(m_Config.ReactorMaximumReceivedMessages);
    ThreadUpdateHosts(GetQornTime());
    // The sleep is the timeout less the average iteration time, in milliseconds: 10 and 2.5 give
    // 7.5 ms. A result of zero or less means no sleep.
    const double sleep = m_Config.ThreadAwakeTimeout - m_SmoothedIteration.load(std::memory_order_relaxed);
    if (sleep > 0)
        Thread::Sleep(sleep / 1000.0);
}

// Does nothing until AddWebSocketHost has published its host.
void TransportManager::ThreadServiceWebSocket()
{
    if (WebSocketHost* host = m_ThreadWebSocket.load(std::memory_order_seq_cst))
        host->Service(GetQornTime());
}

// One pass of the network work on the calling thread, with no select and no sleep. It touches the
// same lists as ThreadLoop without a lock, so it must not run alongside the thread.
void TransportManager::RunIteration()
{
    ThreadServiceWebSocket();
    ThreadHostRequests();
    ThreadReceiveAll(m_Config.ReactorMaximumReceivedMessages);
    const QornTime now = GetQornTime();
    // The first pass always updates; later ones do so once the timeout has passed. With a last
    // update at 100 and a timeout of 10, a pass at 105 only receives and one at 111 updates too.
    if (!m_Updated || !IsAfter(m_LastUpdate + m_Config.ThreadAwakeTimeout, now))
    {
        m_Updated = true;
        m_LastUpdate = now;
        ThreadUpdateHosts(now);
    }
    ThreadBroadcast(GetQornTime());
}
} // namespace qorn
