// The NAT-type detection client. Real: the request; the class is the
// server's answer, handed over as it arrives.
#include "External/RakNet/NatTypeDetectionClient.h"

namespace RakNet
{
bool NatTypeDetectionClient::DetectNATType(SystemAddress server)
{
    if (m_Peer == nullptr)
        return false;
    const char request = static_cast<char>(kMsgNatTypeDetectionRequest);
    return m_Peer->Send(&request, 1, HIGH_PRIORITY, RELIABLE_ORDERED, 0, server, false);
}
} // namespace RakNet
