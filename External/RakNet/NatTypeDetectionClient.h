#pragma once
// Asks a NAT-type detection server (connected) which kind of NAT this peer
// sits behind; the answer arrives as packet 108 whose second byte is the
// class the server determined.
// Threads: the peer's owner thread.
// Real: the request and the server's answer; the classification is the
// server's.
#include "External/RakNet/RakPeerInterface.h"

namespace RakNet
{
class NatTypeDetectionClient : public PluginInterface
{
public:
    bool DetectNATType(SystemAddress server);
};
} // namespace RakNet
