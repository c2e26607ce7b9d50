#pragma once
// What the legacy networking's fuzz targets share: a session listener that
// reads each arrived state's header, as the network manager would, and
// does nothing else.
#include "Runtime/Network/Legacy/Messages/LegacyMessages.h"
#include "Runtime/Network/Legacy/Session/LegacyNetworkSession.h"

class FuzzSessionListener : public LegacyNetworkSession::Listener
{
public:
    void SendNetworkMessage(const MessageIdentifier&, int) override {}
    void HandleStateUpdate(RakNet::BitStream& stream, const RakNet::SystemAddress&) override
    {
        StateHeader header;
        ReadStateHeader(stream, header);
    }
    void HandleRemoveRPCs(const RemoveRPCsMessage&, const RakNet::SystemAddress&) override {}
    void PlayerAccepted(const LegacyPlayerRecord&) override {}
    void PlayerIndexAllocated(int32_t, bool) override {}
    void Disconnected() override {}
    void StateTick() override {}
};
