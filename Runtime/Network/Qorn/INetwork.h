#pragma once
// The engine's network module interface: installed while the transport runs
// (from its Init to its Shutdown), null otherwise.
class INetwork
{
public:
    virtual ~INetwork() = default;
    // The transport's packet buffers hold this many bytes each.
    virtual int GetMaxPacketSize() const = 0;
};
