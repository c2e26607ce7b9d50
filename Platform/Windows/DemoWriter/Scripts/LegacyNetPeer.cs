using System;
using System.Globalization;
using VelkaEngine;

namespace Demo
{
    // One side of a two-player game of the legacy networking, chosen by the
    // environment (VELKA_LEGACY_NET_ROLE "server" or "client", the server's
    // port in VELKA_LEGACY_NET_PORT; VELKA_LEGACY_NET_STAY=1 keeps a client
    // connected). The server moves the cube its view observes; the client
    // logs the positions that arrive, they exchange RPCs, and the client
    // leaves once it has seen the cube stop. Without a role it quits.
    // The outside services, when given: both sides go through the relay
    // proxy at VELKA_LEGACY_NET_PROXY_IP/_PORT; the server starts with NAT
    // (VELKA_LEGACY_NET_NAT=1) on the facilitator at
    // VELKA_LEGACY_NET_FACILITATOR_IP/_PORT and logs its GUID, which a
    // client given VELKA_LEGACY_NET_GUID connects to; with a master server at
    // VELKA_LEGACY_NET_MASTER_IP/_PORT the server registers its game and the
    // client lists the games and joins the listed port. A client gives up
    // after VELKA_LEGACY_NET_TRIES failed connects (20 unless set).
    public class LegacyNetPeer : MonoBehaviour
    {
        const float kEnd = 5f;
        string m_Role;
        int m_Port;
        bool m_Stay;
        NetworkPlayer m_Client;
        bool m_Moving;
        float m_Moved;
        float m_LoggedStep = -1;
        Vector3 m_Last = new Vector3(-1, -1, -1);
        bool m_Seen;
        bool m_Leave;
        int m_Attempts;
        int m_Tries = 20;
        float m_RetryAt = -1;
        string m_Guid;
        bool m_Master;
        bool m_Listed;
        const string kGameType = "velka-legacy-net";

        static void Log(string text) { Debug.Log("LegacyNet: " + text); }
        static string F(float value) { return value.ToString("F3", CultureInfo.InvariantCulture); }
        static string F(Vector3 v) { return F(v.x) + " " + F(v.y) + " " + F(v.z); }
        static string Env(string name) { return Environment.GetEnvironmentVariable("VELKA_LEGACY_NET_" + name); }
        static int EnvNumber(string name, int otherwise)
        {
            int value;
            return int.TryParse(Env(name), out value) ? value : otherwise;
        }

        void Start()
        {
            m_Role = Environment.GetEnvironmentVariable("VELKA_LEGACY_NET_ROLE");
            int.TryParse(Environment.GetEnvironmentVariable("VELKA_LEGACY_NET_PORT"), out m_Port);
            m_Stay = Environment.GetEnvironmentVariable("VELKA_LEGACY_NET_STAY") == "1";
            m_Tries = EnvNumber("TRIES", 20);
            m_Guid = Env("GUID");
            if (!string.IsNullOrEmpty(Env("PROXY_IP")))
            {
                Network.proxyIP = Env("PROXY_IP");
                Network.proxyPort = EnvNumber("PROXY_PORT", 0);
                Network.useProxy = true;
            }
            if (!string.IsNullOrEmpty(Env("FACILITATOR_IP")))
            {
                Network.natFacilitatorIP = Env("FACILITATOR_IP");
                Network.natFacilitatorPort = EnvNumber("FACILITATOR_PORT", 0);
            }
            if (!string.IsNullOrEmpty(Env("MASTER_IP")))
            {
                m_Master = true;
                MasterServer.ipAddress = Env("MASTER_IP");
                MasterServer.port = EnvNumber("MASTER_PORT", 0);
            }
            networkView.observed = transform;
            transform.position = new Vector3(0, 1, -2);
            if (m_Role == "server")
            {
                bool nat = Env("NAT") == "1";
                Log("server start " + (int)Network.InitializeServer(4, m_Port, nat) + " " + Network.isServer + " " + Network.peerType);
                if (nat)
                    Log("server guid " + Network.player.guid);
            }
            else if (m_Role == "client")
                Connect();
            else
            {
                Log("no role");
                Application.Quit();
            }
        }

        void Connect()
        {
            if (m_Master && !m_Listed)
            {
                Log("client request hosts");
                MasterServer.RequestHostList(kGameType);
            }
            else if (!string.IsNullOrEmpty(m_Guid))
                Log("client connect " + (int)Network.Connect(m_Guid));
            else
                Log("client connect " + (int)Network.Connect("127.0.0.1", m_Port));
        }

        void Update()
        {
            if (m_Leave)
            {
                m_Leave = false;
                Network.Disconnect();
            }
            if (m_RetryAt >= 0 && Time.realtimeSinceStartup >= m_RetryAt)
            {
                m_RetryAt = -1;
                Connect();
            }
            if (m_Role == "server" && m_Moving)
            {
                m_Moved = Math.Min(m_Moved + Time.deltaTime * 2.5f, kEnd);
                transform.position = new Vector3(m_Moved, 1, -2);
                float step = (float)Math.Floor(m_Moved * 2) / 2;
                if (step != m_LoggedStep)
                {
                    m_LoggedStep = step;
                    Log("server cube " + F(transform.position));
                }
                if (m_Moved >= kEnd)
                {
                    m_Moving = false;
                    Log("server cube final " + F(transform.position));
                }
            }
            if (m_Role == "client" && Network.isClient)
            {
                Vector3 position = transform.position;
                if (position.x != m_Last.x || position.y != m_Last.y || position.z != m_Last.z)
                {
                    m_Last = position;
                    Log("client cube " + F(position));
                }
                if (!m_Stay && !m_Seen && Math.Abs(position.x - kEnd) < 0.001f)
                {
                    m_Seen = true;
                    Log("client cube final " + F(position));
                    networkView.RPC("Seen", RPCMode.Server, position);
                }
            }
        }

        void OnServerInitialized(NetworkPlayer player)
        {
            Log("server initialized " + player.index);
            if (m_Master)
                MasterServer.RegisterHost(kGameType, "Velka arena", "two players");
        }

        void OnMasterServerEvent(MasterServerEvent e)
        {
            Log(m_Role + " master event " + (int)e);
            if (m_Role != "client" || e != MasterServerEvent.HostListReceived || m_Listed)
                return;
            HostData[] hosts = MasterServer.PollHostList();
            foreach (HostData host in hosts)
                Log("client host " + host.gameName + " " + host.connectedPlayers + " " + host.playerLimit + " " + host.port + " " +
                    host.comment);
            if (hosts.Length == 0)
            {
                Application.Quit();
                return;
            }
            // Joins the listed game on this machine.
            m_Listed = true;
            m_Port = hosts[0].port;
            Connect();
        }

        void OnFailedToConnectToMasterServer(NetworkConnectionError error)
        {
            Log(m_Role + " master failed " + (int)error);
            Application.Quit();
        }

        void OnPlayerConnected(NetworkPlayer player)
        {
            m_Client = player;
            Log("server player connected " + player.index + " " + player.ipAddress + " " + Network.connections.Length);
            networkView.RPC("Welcome", player, 7, 2.5f, "hi", new Vector3(1, 2, 3), true, player);
            m_Moving = true;
        }

        void OnConnectedToServer() { Log("client connected " + Network.player.index); }

        void OnFailedToConnect(NetworkConnectionError error)
        {
            Log("client failed " + (int)error);
            if (++m_Attempts < m_Tries)
                m_RetryAt = Time.realtimeSinceStartup + 0.5f;
            else
                Application.Quit();
        }

        [RPC]
        void Welcome(int number, float ratio, string text, Vector3 place, bool flag, NetworkPlayer you, NetworkMessageInfo info)
        {
            Log("client welcome " + number + " " + F(ratio) + " " + text + " " + F(place) + " " + flag + " you " + you.index + " me " +
                Network.player.index + " sender " + info.sender.index);
            networkView.RPC("Hello", RPCMode.Server, "from client", 42, new Quaternion(0, 0, 0.6f, 0.8f));
        }

        [RPC]
        void Hello(string text, int number, Quaternion turn, NetworkMessageInfo info)
        {
            Log("server hello " + text + " " + number + " " + F(turn.z) + " " + F(turn.w) + " sender " + info.sender.index + " client " +
                m_Client.index);
        }

        [RPC]
        void Seen(Vector3 position, NetworkMessageInfo info)
        {
            Log("server seen " + F(position) + " sender " + info.sender.index);
            networkView.RPC("Bye", info.sender);
        }

        [RPC]
        void Bye(NetworkMessageInfo info)
        {
            Log("client bye sender " + info.sender.index);
            m_Leave = true;
        }

        void OnPlayerDisconnected(NetworkPlayer player)
        {
            Log("server player disconnected " + player.index);
            m_Leave = true;
        }

        void OnDisconnectedFromServer(NetworkDisconnection reason)
        {
            Log(m_Role + " disconnected " + (int)reason);
            Application.Quit();
        }
    }
}
