#pragma once
// The peer of the kit, made and destroyed by RakNetworkFactory. Each started
// peer owns one network thread, which alone calls ENet; the calls below
// queue their work to it, and what it receives waits in a queue for
// Receive. Connections, retransmission, ordering and round-trip times are
// ENet's; the identifier exchange, the password, the external address,
// named RPCs with timestamps and the raw pings are the layer's.
// Threads: one owner thread calls every member (the main thread); plug-ins
// run on it too, from inside Receive.
// Ownership: packets from Receive go back through DeallocatePacket;
// plug-ins stay the caller's.
// Errors: calls answer false for what cannot be queued (not started, an
// unknown address, a bad channel); the outcome of a connect arrives as a
// packet. The traffic is not encrypted: security is recorded only.
#include "External/RakNet/BitStream.h"
#include "External/RakNet/RakNetTypes.h"

#include <cstdint>

namespace RakNet
{
class RakPeerInterface;
class PluginInterface;

struct RPCParameters
{
    const uint8_t* input = nullptr; // the payload, bit-aligned
    uint32_t numberOfBitsOfData = 0;
    SystemAddress sender;
    RakPeerInterface* recipient = nullptr;
    // The sender's timestamp on this peer's clock; 0 without one.
    RakNetTime remoteTimestamp = 0;
    const char* functionName = nullptr;
};
using RPCFunction = void (*)(RPCParameters* parameters);

class RakPeerInterface
{
public:
    virtual ~RakPeerInterface() = default;

    // Binds the socket (port 0: an ephemeral one) and starts the network
    // thread, which waits up to threadSleepTimer ms for traffic per turn.
    virtual bool Startup(unsigned short maxConnections, int threadSleepTimer, const SocketDescriptor* socketDescriptors,
                         unsigned socketDescriptorCount, int threadPriority = -99999) = 0;
    virtual void InitializeSecurity(const char* publicKeyE, const char* publicKeyN, const char* privateKeyP, const char* privateKeyQ) = 0;
    virtual void DisableSecurity() = 0;
    virtual bool IsSecurityInitialized() const = 0;
    virtual void SetMaximumIncomingConnections(unsigned short count) = 0;
    virtual unsigned short GetMaximumIncomingConnections() const = 0;
    virtual unsigned short NumberOfConnections() const = 0;
    virtual unsigned short GetMaximumNumberOfPeers() const = 0;

    // At most 255 bytes; longer passwords are cut.
    virtual void SetIncomingPassword(const char* passwordData, int passwordDataLength) = 0;
    virtual void GetIncomingPassword(char* passwordData, int* passwordDataLength) = 0;

    // host: a dotted address, optionally ":port" (which then wins over
    // port), or a name to resolve. Attempts × interval is the time-out.
    virtual bool Connect(const char* host, unsigned short remotePort, const char* passwordData, int passwordDataLength,
                         unsigned connectionSocketIndex = 0, unsigned sendConnectionAttemptCount = 12,
                         unsigned timeBetweenSendConnectionAttemptsMS = 500, RakNetTime timeoutTime = 0) = 0;
    // Notifies every connection when blockDuration > 0 and waits up to that
    // long for them to close; always joins the thread and frees every packet.
    virtual void Shutdown(unsigned blockDuration, unsigned char orderingChannel = 0,
                          PacketPriority disconnectionNotificationPriority = LOW_PRIORITY) = 0;
    virtual bool IsActive() const = 0;

    virtual bool Send(const BitStream* bitStream, PacketPriority priority, PacketReliability reliability, char orderingChannel,
                      SystemAddress systemAddress, bool broadcast) = 0;
    virtual bool Send(const char* data, int length, PacketPriority priority, PacketReliability reliability, char orderingChannel,
                      SystemAddress systemAddress, bool broadcast) = 0;
    // Calls registered RPCs itself; ReceiveIgnoreRPC hands RPC messages over.
    virtual Packet* Receive() = 0;
    virtual Packet* ReceiveIgnoreRPC() = 0;
    virtual void DeallocatePacket(Packet* packet) = 0;

    virtual void RegisterAsRemoteProcedureCall(const char* uniqueID, RPCFunction function) = 0;
    virtual void UnregisterAsRemoteProcedureCall(const char* uniqueID) = 0;
    virtual bool RPC(const char* uniqueID, const BitStream* bitStream, PacketPriority priority, PacketReliability reliability,
                     char orderingChannel, SystemAddress systemAddress, bool broadcast, const RakNetTime* includedTimestamp) = 0;
    // Through a relay: 133 (to the server) or 134 and the destination (to a client).
    virtual bool RPC(const char* uniqueID, const BitStream* bitStream, PacketPriority priority, PacketReliability reliability,
                     char orderingChannel, SystemAddress systemAddress, bool broadcast, const RakNetTime* includedTimestamp,
                     uint8_t relayNumber, SystemAddress destination) = 0;
    // Runs an RPC message (with or without a leading timestamp); the error
    // text, or null when the function was called. The text lives until the next call.
    virtual const char* HandleRPCPacket(const uint8_t* data, int length, SystemAddress sender) = 0;

    virtual void CloseConnection(SystemAddress target, bool sendDisconnectionNotification, unsigned char orderingChannel = 0,
                                 PacketPriority disconnectionNotificationPriority = LOW_PRIORITY) = 0;
    virtual bool IsConnected(SystemAddress systemAddress, bool includeInProgress = false, bool includeDisconnecting = false) const = 0;
    // An unconnected ping; the answer arrives as 28 with the ping's time.
    virtual bool Ping(const char* host, unsigned short remotePort, bool onlyReplyOnAcceptingConnections,
                      unsigned connectionSocketIndex = 0) = 0;
    // The last round-trip time in ms; -1 when not connected.
    virtual int GetLastPing(SystemAddress systemAddress) const = 0;
    virtual void SetOccasionalPing(bool doPing) = 0;

    virtual SystemAddress GetInternalID(SystemAddress systemAddress = UNASSIGNED_SYSTEM_ADDRESS) const = 0;
    // This peer's address as the target saw it (any connection for unassigned).
    virtual SystemAddress GetExternalID(SystemAddress target) const = 0;
    // The identifier of a connection; this peer's own for unassigned.
    virtual RakNetGUID GetGuidFromSystemAddress(SystemAddress systemAddress) const = 0;

    virtual void AttachPlugin(PluginInterface* plugin) = 0;
    virtual void DetachPlugin(PluginInterface* plugin) = 0;
    // A raw datagram to any address on the game socket, for the plug-ins'
    // probes; it reaches the other peer's plug-ins' OnRawDatagram.
    virtual bool SendRawDatagram(SystemAddress target, const uint8_t* data, size_t length) = 0;
    // Queues a packet for Receive as if it had arrived (the plug-ins' results).
    virtual void PushPacket(const uint8_t* data, size_t length, SystemAddress sender, RakNetGUID guid) = 0;
};

enum PluginReceiveResult
{
    RR_STOP_PROCESSING_AND_DEALLOCATE = 0,
    RR_CONTINUE_PROCESSING = 1,
};

// A plug-in sees every packet on the owner thread before the caller does.
class PluginInterface
{
public:
    virtual ~PluginInterface() = default;
    virtual void OnAttach(RakPeerInterface* peer) { m_Peer = peer; }
    virtual void OnDetach() { m_Peer = nullptr; }
    virtual void Update() {}
    virtual PluginReceiveResult OnReceive(Packet* packet)
    {
        (void)packet;
        return RR_CONTINUE_PROCESSING;
    }
    virtual void OnRawDatagram(const SystemAddress& sender, const uint8_t* data, size_t length)
    {
        (void)sender;
        (void)data;
        (void)length;
    }
    virtual void OnClosedConnection(const SystemAddress& address, const RakNetGUID& guid)
    {
        (void)address;
        (void)guid;
    }

protected:
    RakPeerInterface* m_Peer = nullptr;
};

class RakNetworkFactory
{
public:
    static RakPeerInterface* GetRakPeerInterface();
    static void DestroyRakPeerInterface(RakPeerInterface* peer);
};
} // namespace RakNet
