#pragma once
// The connection tester of the legacy networking: tells a game whether its
// public address can be reached from outside and which kind of NAT it sits
// behind, by asking the tester service through a peer of its own.
// Threads: the main thread (the frame loop); the kit's thread stays inside
// the tester's peer.
// Ownership: owned by the session, whose game peer and clock it reads; it
// owns its peer and the NAT-type detection plug-in attached to it.
// Errors: logged through the session's debug levels and answered as
// status -2, which holds for 60 s before a new test may start.
#include "External/RakNet/NatTypeDetectionClient.h"
#include "External/RakNet/RakPeerInterface.h"

#include <cstdint>

class LegacyNetworkSession;

class ConnectionTester
{
public:
    // Where an unset tester address is resolved from.
    static constexpr const char* kDefaultHost = "connectiontester.velka.invalid";

    enum Status
    {
        kError = -2,
        kUndetermined = -1,
        kPublicIPIsConnectable = 2,
        kPublicIPPortBlocked = 3,
        kPublicIPNoServerStarted = 4,
        kLimitedNATPunchthroughPortRestricted = 5,
        kLimitedNATPunchthroughSymmetric = 6,
        kNATPunchthroughFullCone = 7,
        kNATPunchthroughAddressRestrictedCone = 8,
    };
    enum Kind
    {
        kNoTest = 0,
        kNATTest = 1,
        kPublicAddressTest = 2,
    };

    // Resolves an unset address (the session's copy stays as it was).
    ConnectionTester(LegacyNetworkSession& session, const RakNet::SystemAddress& address);
    ~ConnectionTester();
    ConnectionTester(const ConnectionTester&) = delete;
    ConnectionTester& operator=(const ConnectionTester&) = delete;

    // Back to no test and an undetermined status, the peer shut down.
    void SetAddress(const RakNet::SystemAddress& address);
    const RakNet::SystemAddress& GetAddress() const { return m_Address; }

    int Test(bool forceNATTest);
    // Runs the tester's packets; the status the game sees now.
    int Update();
    // The tester accepted the connection: ask for the running kind of test.
    void RequestTest();
    // The tester reached the game peer from outside.
    void ReachedFromOutside();

    int GetStatus() const { return m_Status; }
    int GetKind() const { return m_Kind; }
    RakNet::RakPeerInterface& GetPeer() { return *m_Peer; }

private:
    // Ends a test with a status: no test running, the peer shut down.
    void Stop(int status);

    LegacyNetworkSession& m_Session;
    int m_Status = kUndetermined;
    int m_Kind = kNoTest;
    RakNet::RakPeerInterface* m_Peer;
    RakNet::NatTypeDetectionClient m_Detection;
    RakNet::SystemAddress m_Address;
    double m_StartTime = 0.0;
};
