#include <gtest/gtest.h>

#include "External/RakNet/RakPeerInterface.h"
#include "TestSupport/WaitUntil.h"

#include <string>

namespace RakNet
{
// The owner thread sends, receives and shuts down while both network
// threads carry traffic: a shutdown in the middle of it joins the thread
// and frees every queued packet and command (the sanitizer builds check
// both), and the other side learns of it.
TEST(RakNetThreads, ShutdownDuringTrafficJoinsAndFreesEverything)
{
    for (int round = 0; round < 3; ++round)
    {
        RakPeerInterface* server = RakNetworkFactory::GetRakPeerInterface();
        RakPeerInterface* client = RakNetworkFactory::GetRakPeerInterface();
        SocketDescriptor socket(0, "127.0.0.1");
        ASSERT_TRUE(server->Startup(4, 1, &socket, 1));
        ASSERT_TRUE(client->Startup(4, 1, &socket, 1));
        server->SetMaximumIncomingConnections(4);
        server->SetOccasionalPing(true);
        std::string target = "127.0.0.1:" + std::to_string(server->GetInternalID().port);
        ASSERT_TRUE(client->Connect(target.c_str(), 0, "", 0));
        SystemAddress serverAddress = server->GetInternalID();
        ASSERT_TRUE(WaitUntil([&] {
            if (Packet* p = client->Receive())
                client->DeallocatePacket(p);
            return client->IsConnected(serverAddress);
        }));
        SystemAddress clientAddress = client->GetInternalID();
        ASSERT_TRUE(WaitUntil([&] {
            if (Packet* p = server->Receive())
                server->DeallocatePacket(p);
            return server->IsConnected(clientAddress);
        }));

        char payload[64] = {100};
        for (int i = 0; i < 2000; ++i)
        {
            client->Send(payload, sizeof(payload), HIGH_PRIORITY, static_cast<PacketReliability>(i % 4), static_cast<char>(i % 8),
                         serverAddress, false);
            server->Send(payload, sizeof(payload), LOW_PRIORITY, RELIABLE_ORDERED, 0, clientAddress, true);
            if (Packet* p = server->Receive())
                server->DeallocatePacket(p);
            client->GetLastPing(serverAddress);
        }
        // Packets still queued on the server's side are freed by its shutdown.
        if (round == 1)
            server->Shutdown(200);
        else
            server->Shutdown(0);
        EXPECT_FALSE(server->IsActive());
        if (round == 1)
        {
            bool notified = WaitUntil([&] {
                while (Packet* p = client->Receive())
                {
                    bool done = p->data[0] == kMsgDisconnectionNotification;
                    client->DeallocatePacket(p);
                    if (done)
                        return true;
                }
                return false;
            });
            EXPECT_TRUE(notified);
        }
        RakNetworkFactory::DestroyRakPeerInterface(client);
        RakNetworkFactory::DestroyRakPeerInterface(server);
    }
}
} // namespace RakNet
