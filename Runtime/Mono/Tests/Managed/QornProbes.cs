using System;
using System.Collections.Generic;
using System.Net;
using System.Net.Sockets;
using System.Text;
using System.Threading;
using VelkaEngine;
using VelkaEngine.Networking;

namespace VelkaTests
{
    // The transport from a script: each probe runs a scene and answers a
    // journal of what it saw.
    public static class QornProbe
    {
        static string Catch(Action action)
        {
            try
            {
                action();
                return "no exception";
            }
            catch (Exception e)
            {
                return e.GetType().Name + ": " + e.Message;
            }
        }

        static ConnectionConfig Config()
        {
            ConnectionConfig config = new ConnectionConfig();
            config.AddChannel(QosType.Reliable);
            config.AddChannel(QosType.Unreliable);
            return config;
        }

        // Polls Receive until want events of type arrived; the journal of all,
        // sorted: the two sides of a connection may report in either order.
        static void Poll(StringBuilder journal, NetworkEventType type, int want)
        {
            byte[] buffer = new byte[256];
            List<string> entries = new List<string>();
            int seen = 0;
            for (int i = 0; i < 20000 && seen < want; ++i)
            {
                int host, connection, channel, received;
                byte error;
                NetworkEventType e = NetworkTransport.Receive(out host, out connection, out channel, buffer, buffer.Length, out received, out error);
                if (e == NetworkEventType.Nothing)
                {
                    Thread.Sleep(1);
                    continue;
                }
                if (e == type)
                    ++seen;
                string entry = e + " host=" + host + " channel=" + channel;
                if (e == NetworkEventType.DataEvent)
                    entry += " data=" + Encoding.ASCII.GetString(buffer, 0, received);
                entries.Add(entry);
            }
            entries.Sort(StringComparer.Ordinal);
            foreach (string entry in entries)
                journal.Append(entry).Append(";");
        }

        public static string Exchange(int port)
        {
            StringBuilder journal = new StringBuilder();
            NetworkTransport.Init();
            HostTopology topology = new HostTopology(Config(), 4);
            int server = NetworkTransport.AddHost(topology, port, "127.0.0.1");
            int client = NetworkTransport.AddHost(topology, 0, "127.0.0.1");
            journal.Append("hosts ").Append(server).Append(" ").Append(client).Append(";");
            byte error;
            int id = NetworkTransport.Connect(client, "127.0.0.1", port, 0, out error);
            journal.Append("connect ").Append(id).Append(" error=").Append(error).Append(";");
            Poll(journal, NetworkEventType.ConnectEvent, 2);
            byte[] a = Encoding.ASCII.GetBytes("reliable");
            byte[] b = Encoding.ASCII.GetBytes("unreliable");
            NetworkTransport.Send(client, id, 0, a, a.Length, out error);
            Poll(journal, NetworkEventType.DataEvent, 1);
            NetworkTransport.Send(client, id, 1, b, b.Length, out error);
            Poll(journal, NetworkEventType.DataEvent, 1);
            // A size beyond the array moves nothing.
            bool sent = NetworkTransport.Send(client, id, 0, a, a.Length + 1, out error);
            journal.Append("oversized sent=").Append(sent).Append(" error=").Append(error).Append(";");
            int rtt = NetworkTransport.GetCurrentRtt(0xFFFE, id, out error);
            journal.Append("web socket rtt=").Append(rtt).Append(" error=").Append(error).Append(";");
            NetworkTransport.Disconnect(client, id, out error);
            Poll(journal, NetworkEventType.DisconnectEvent, 2);
            NetworkTransport.Shutdown();
            journal.Append("started=").Append(NetworkTransport.IsStarted);
            return journal.ToString();
        }

        // An end point whose address is of a family the transport does not speak.
        sealed class LocalEndPoint : EndPoint
        {
            public override AddressFamily AddressFamily { get { return AddressFamily.Unix; } }
            public override SocketAddress Serialize() { return new SocketAddress(AddressFamily.Unix, 16); }
        }

        // Connects by end point: the connection completes on both sides; a
        // foreign family, the web-socket host and a null end point are refused.
        public static string EndPoints(int port)
        {
            StringBuilder journal = new StringBuilder();
            NetworkTransport.Init();
            HostTopology topology = new HostTopology(Config(), 4);
            int server = NetworkTransport.AddHost(topology, port, "127.0.0.1");
            int client = NetworkTransport.AddHost(topology, 0, "127.0.0.1");
            byte error;
            int id = NetworkTransport.ConnectEndPoint(client, new IPEndPoint(IPAddress.Loopback, port), 0, out error);
            journal.Append("connect ").Append(id).Append(" error=").Append(error).Append(";");
            Poll(journal, NetworkEventType.ConnectEvent, 2);
            byte[] a = Encoding.ASCII.GetBytes("by end point");
            NetworkTransport.Send(client, id, 0, a, a.Length, out error);
            Poll(journal, NetworkEventType.DataEvent, 1);
            int refused = NetworkTransport.ConnectEndPoint(client, new LocalEndPoint(), 0, out error);
            journal.Append("unix ").Append(refused).Append(" error=").Append(error).Append(";");
            refused = NetworkTransport.ConnectEndPoint(0xFFFE, new IPEndPoint(IPAddress.Loopback, port), 0, out error);
            journal.Append("web socket ").Append(refused).Append(" error=").Append(error).Append(";");
            journal.Append(Catch(() => NetworkTransport.ConnectEndPoint(client, null, 0, out error))).Append(";");
            journal.Append("server ").Append(server);
            NetworkTransport.Shutdown();
            return journal.ToString();
        }

        public static string Checks()
        {
            StringBuilder journal = new StringBuilder();
            journal.Append("started=").Append(NetworkTransport.IsStarted).Append(";");
            NetworkTransport.Shutdown();
            journal.Append(Catch(() => NetworkTransport.GetMaxPacketSize())).Append(";");
            journal.Append("scene ").Append(NetworkTransport.GetNextSceneId());
            NetworkTransport.AddSceneId(2);
            journal.Append(" ").Append(NetworkTransport.GetNextSceneId());
            NetworkTransport.AddSceneId(9);
            journal.Append(" ").Append(NetworkTransport.GetNextSceneId()).Append(";");
            journal.Append("asset id=[").Append(NetworkTransport.GetAssetId(null)).Append("];");

            ConnectionConfigInternal config = new ConnectionConfigInternal(Config());
            journal.Append("channels=").Append(config.ChannelSize).Append(" last=").Append(config.GetChannel(1)).Append(";");
            journal.Append(Catch(() => config.GetChannel(2))).Append(";");
            journal.Append(Catch(() => config.InitPacketSize(27))).Append(";");
            journal.Append("28 ").Append(config.InitPacketSize(28)).Append(";");
            config.Dispose();
            journal.Append(Catch(() => config.GetChannel(0))).Append(";");

            NetworkTransport.Init(null);
            journal.Append("max packet=").Append(NetworkTransport.GetMaxPacketSize()).Append(";");
            journal.Append(Catch(() => NetworkTransport.AddHost(null, 0))).Append(";");
            byte error;
            int removed = NetworkTransport.RemoveHost(0xFFFE) ? 1 : 0;
            journal.Append("remove web socket=").Append(removed).Append(";");
            NetworkTransport.ConnectAsNetworkHost(0xFFFE, "127.0.0.1", 1, 1, 1, 1, out error);
            journal.Append("relay on web socket error=").Append(error).Append(";");
            NetworkTransport.Shutdown();
            return journal.ToString();
        }

        public static string WebSocketStart(int port)
        {
            NetworkTransport.Init();
            HostTopology topology = new HostTopology(Config(), 4);
            return NetworkTransport.AddWebsocketHost(topology, port, "127.0.0.1").ToString();
        }

        // Waits for a session and one frame, answers on channel 3.
        public static string WebSocketAnswer()
        {
            StringBuilder journal = new StringBuilder();
            Poll(journal, NetworkEventType.DataEvent, 1);
            byte[] answer = Encoding.ASCII.GetBytes("pong");
            byte error;
            bool sent = NetworkTransport.Send(0xFFFE, 1, 3, answer, answer.Length, out error);
            journal.Append("sent=").Append(sent).Append(" error=").Append(error);
            return journal.ToString();
        }

        public static string Stop()
        {
            NetworkTransport.Shutdown();
            return "stopped";
        }
    }
}
