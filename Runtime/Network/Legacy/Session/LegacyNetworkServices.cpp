// NAT punch-through and the connection tester of the session.
#include "Runtime/Network/Legacy/Session/LegacyNetworkSession.h"

#include "Runtime/Network/NetworkUtility.h"

// SCAFFOLD: the bodies below are placeholders the NAT work replaces.
void LegacyNetworkSession::SetUseNat(bool on) { m_UseNat = on; }

RakNet::SystemAddress LegacyNetworkSession::GetFacilitatorAddress(bool) { return m_FacilitatorAddress; }

int LegacyNetworkSession::ConnectToGuid(const RakNet::RakNetGUID&, int, const char*) { return kCreateSocketOrThreadFailure; }

void LegacyNetworkSession::ChangeFacilitatorAddress(const RakNet::SystemAddress& address)
{
    m_OldFacilitatorAddress = m_FacilitatorAddress;
    m_FacilitatorAddress = address;
}

void LegacyNetworkSession::SetConnectionTesterAddress(const RakNet::SystemAddress& address)
{
    m_ConnectionTesterAddress = address;
    m_LastTesterResult = -1;
}

int LegacyNetworkSession::TestConnection(bool, bool) { return m_LastTesterResult; }
