using System;
using VelkaEngine;

// The legacy-networking binding tests' probe: each method drives the script
// API the way a game does and answers what it saw as one line.
namespace Callbacks
{
    public class NetworkBindingProbe : MonoBehaviour
    {
        static string Thrown(Action action)
        {
            try
            {
                action();
                return "none";
            }
            catch (Exception e)
            {
                return e.GetType().Name + ":" + e.Message;
            }
        }

        string ViewIDText(NetworkViewID id, NetworkViewID other)
        {
            return id.ToString() + "|" + (id == other) + "|" + (id != other) + "|" + (id == NetworkViewID.unassigned) + "|" + id.isMine + "|" +
                   id.owner.index;
        }

        string Group(int first, int second)
        {
            NetworkView view = networkView;
            view.group = first;
            view.group = second;
            return view.group.ToString();
        }

        string Unconnected(NetworkPlayer stranger)
        {
            NetworkPlayer[] connections = Network.connections;
            return connections.Length + "|" + Network.peerType + "|" + Network.isServer + "|" + Network.isClient + "|" + Network.player.index + "|" +
                   stranger.ipAddress + "|" + stranger.port + "|" + stranger.guid;
        }

        string NullChecks()
        {
            NetworkView view = networkView;
            DestroyImmediate(view);
            BitStream stray = new BitStream();
            int number = 3;
            return string.Join("|", new[] {
                Thrown(() => view.group.ToString()),
                Thrown(() => view.RPC("Hello", RPCMode.All)),
                Thrown(() => view.viewID.ToString()),
                Thrown(() => view.SetScope(Network.player, true)),
                Thrown(() => stray.isReading.ToString()),
                Thrown(() => stray.Serialize(ref number)),
                Thrown(() => Network.Instantiate(null, new Vector3(), Quaternion.identity, 0)),
                (new NetworkMessageInfo().networkView == null).ToString(),
            });
        }

        string ReleasedPing()
        {
            Ping ping = new Ping("127.0.0.1");
            ping.DestroyPing();
            ping.DestroyPing();
            return ping.isDone + "|" + ping.time + "|[" + ping.ip + "]";
        }

        string Server(int port)
        {
            NetworkConnectionError started = Network.InitializeServer(4, port, false);
            return started + "|" + Network.peerType + "|" + Network.isServer + "|" + Network.player.index + "|" + Network.player.port + "|" +
                   Network.maxConnections;
        }

        string Connections()
        {
            string text = Network.connections.Length.ToString();
            foreach (NetworkPlayer player in Network.connections)
                text += "|" + player.index + "@" + player.ipAddress + ":" + player.port + " " + (player.guid != "0");
            return text;
        }

        [RPC] void Hello(bool flag) { Debug.Log("Hello " + flag); }

        string Refusals(NetworkPlayer stranger, NetworkViewID unknown)
        {
            NetworkView view = networkView;
            view.RPC("Hello", stranger, true);
            Network.CloseConnection(stranger, true);
            Network.SetReceivingEnabled(stranger, 1, false);
            Network.SetSendingEnabled(stranger, 1, false);
            Network.InitializeSecurity();
            NetworkConnectionError none = Network.Connect(new string[0], 25000);
            return (int)none + "|" + view.SetScope(stranger, false) + "|" + (NetworkView.Find(unknown) == null) + "|" + Network.GetLastPing(stranger) + "|" +
                   Network.GetAveragePing(stranger);
        }

        string Settings()
        {
            Network.sendRate = 20;
            Network.minimumAllocatableViewIDs = 250;
            Network.logLevel = NetworkLogLevel.Informational;
            Network.isMessageQueueRunning = false;
            Network.incomingPassword = "secret";
            Network.proxyIP = "127.0.0.9";
            Network.proxyPort = 4321;
            Network.useProxy = true;
            Network.proxyPassword = "relay";
            Network.connectionTesterIP = "127.0.0.7";
            Network.connectionTesterPort = 1234;
            Network.natFacilitatorPort = 5555;
            Network.natFacilitatorIP = "127.0.0.8";
            MasterServer.ipAddress = "127.0.0.6";
            MasterServer.port = 2345;
            MasterServer.updateRate = 30;
            MasterServer.dedicatedServer = true;
            string text = Network.sendRate + "|" + Network.minimumAllocatableViewIDs + "|" + Network.logLevel + "|" + Network.isMessageQueueRunning +
                          "|" + Network.incomingPassword + "|" + Network.proxyIP + ":" + Network.proxyPort + " " + Network.useProxy + " " +
                          Network.proxyPassword + "|" + Network.connectionTesterIP + ":" + Network.connectionTesterPort + "|" +
                          Network.natFacilitatorIP + ":" + Network.natFacilitatorPort + "|" + MasterServer.ipAddress + ":" + MasterServer.port +
                          " " + MasterServer.updateRate + " " + MasterServer.dedicatedServer;
            Network.isMessageQueueRunning = true;
            Network.incomingPassword = "";
            Network.useProxy = false;
            return text;
        }

        static string Hosts(HostData[] hosts)
        {
            string text = "";
            foreach (HostData host in hosts)
                text += "[" + host.useNat + " " + host.gameType + " " + host.gameName + " " + host.connectedPlayers + "/" + host.playerLimit + " " +
                        string.Join(",", host.ip) + ":" + host.port + " " + host.passwordProtected + " " + host.comment + " " + host.guid + "]";
            return text;
        }
    }
}
