using System;
using System.Collections.Generic;
using System.Net;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace VelkaEngine.Networking
{
    public enum QosType
    {
        Unreliable = 0,
        UnreliableFragmented = 1,
        UnreliableSequenced = 2,
        Reliable = 3,
        ReliableFragmented = 4,
        ReliableSequenced = 5,
        StateUpdate = 6,
        ReliableStateUpdate = 7,
        AllCostDelivery = 8
    }

    public enum NetworkEventType
    {
        DataEvent = 0,
        ConnectEvent = 1,
        DisconnectEvent = 2,
        Nothing = 3,
        BroadcastEvent = 4
    }

    public enum NetworkError
    {
        Ok = 0,
        WrongHost = 1,
        WrongConnection = 2,
        WrongChannel = 3,
        NoResources = 4,
        BadMessage = 5,
        Timeout = 6,
        MessageToLong = 7,
        WrongOperation = 8,
        VersionMismatch = 9,
        CRCMismatch = 10
    }

    public enum ReactorModel
    {
        SelectReactor = 0,
        FixRateReactor = 1
    }

    public class ChannelQOS
    {
        internal QosType m_Type;
        public ChannelQOS(QosType value) { m_Type = value; }
        public ChannelQOS() { m_Type = QosType.Unreliable; }
        public QosType QOS { get { return m_Type; } }
    }

    // A connection's settings as a script builds them; copied into the
    // engine's record when a topology or host is made from it.
    public class ConnectionConfig
    {
        public ushort PacketSize = 1500;
        public ushort FragmentSize = 500;
        public uint ResendTimeout = 1200;
        public uint DisconnectTimeout = 2000;
        public uint ConnectTimeout = 2000;
        public uint MinUpdateTimeout = 10;
        public uint PingTimeout = 500;
        public uint ReducedPingTimeout = 100;
        public uint AllCostTimeout = 20;
        public byte NetworkDropThreshold = 5;
        public byte OverflowDropThreshold = 5;
        public byte MaxConnectionAttempt = 10;
        public uint AckDelay = 33;
        public ushort MaxCombinedReliableMessageSize = 100;
        public ushort MaxCombinedReliableMessageCount = 10;
        public ushort MaxSentMessageQueueSize = 128;
        public bool IsAcksLong;
        internal List<ChannelQOS> m_Channels = new List<ChannelQOS>();

        public byte AddChannel(QosType value)
        {
            if (m_Channels.Count > 255)
                throw new ArgumentOutOfRangeException("Channels Count should be less than 256");
            m_Channels.Add(new ChannelQOS(value));
            return (byte)(m_Channels.Count - 1);
        }

        public QosType GetChannel(byte idx)
        {
            if (idx >= m_Channels.Count)
                throw new ArgumentOutOfRangeException("requested index greater than maximum channels count");
            return m_Channels[idx].QOS;
        }

        public int ChannelCount { get { return m_Channels.Count; } }
        public List<ChannelQOS> Channels { get { return m_Channels; } }
    }

    public class HostTopology
    {
        ConnectionConfig m_DefConfig;
        int m_MaxDefConnections;
        List<ConnectionConfig> m_SpecialConnections = new List<ConnectionConfig>();
        public ushort ReceivedMessagePoolSize = 128;
        public ushort SentMessagePoolSize = 128;
        public float MessagePoolSizeGrowthFactor = 0.75f;

        public HostTopology(ConnectionConfig defaultConfig, int maxDefaultConnections)
        {
            if (defaultConfig == null)
                throw new NullReferenceException("config is not defined");
            if (maxDefaultConnections <= 0)
                throw new ArgumentOutOfRangeException("maxDefaultConnections", "count connection should be > 0");
            m_DefConfig = defaultConfig;
            m_MaxDefConnections = maxDefaultConnections;
        }

        public ConnectionConfig DefaultConfig { get { return m_DefConfig; } }
        public int MaxDefaultConnections { get { return m_MaxDefConnections; } }
        public int SpecialConnectionConfigsCount { get { return m_SpecialConnections.Count; } }
        public List<ConnectionConfig> SpecialConnectionConfigs { get { return m_SpecialConnections; } }

        public int AddSpecialConnectionConfig(ConnectionConfig config)
        {
            m_SpecialConnections.Add(config);
            return m_SpecialConnections.Count - 1;
        }
    }

    public class GlobalConfig
    {
        public uint ThreadAwakeTimeout = 1;
        public ReactorModel ReactorModel = ReactorModel.SelectReactor;
        public ushort ReactorMaximumReceivedMessages = 1024;
        public ushort ReactorMaximumSentMessages = 1024;
        public ushort MaxPacketSize = 2000;
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed class ConnectionSimulatorConfig : IDisposable
    {
        internal IntPtr m_Ptr;

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern ConnectionSimulatorConfig(int outMinDelay, int outAvgDelay, int inMinDelay, int inAvgDelay, float packetLossPercentage);

        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Dispose();
        ~ConnectionSimulatorConfig() { Dispose(); }
    }

    // The engine's copy of a connection configuration.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class ConnectionConfigInternal : IDisposable
    {
        internal IntPtr m_Ptr;

        public ConnectionConfigInternal(ConnectionConfig config)
        {
            if (config == null)
                throw new NullReferenceException("config is not defined");
            InitWrapper();
            InitPacketSize(config.PacketSize);
            InitFragmentSize(config.FragmentSize);
            InitResendTimeout(config.ResendTimeout);
            InitDisconnectTimeout(config.DisconnectTimeout);
            InitConnectTimeout(config.ConnectTimeout);
            InitMinUpdateTimeout(config.MinUpdateTimeout);
            InitPingTimeout(config.PingTimeout);
            InitReducedPingTimeout(config.ReducedPingTimeout);
            InitAllCostTimeout(config.AllCostTimeout);
            InitNetworkDropThreshold(config.NetworkDropThreshold);
            InitOverflowDropThreshold(config.OverflowDropThreshold);
            InitMaxConnectionAttempt(config.MaxConnectionAttempt);
            InitAckDelay(config.AckDelay);
            InitMaxCombinedReliableMessageSize(config.MaxCombinedReliableMessageSize);
            InitMaxCombinedReliableMessageCount(config.MaxCombinedReliableMessageCount);
            InitMaxSentMessageQueueSize(config.MaxSentMessageQueueSize);
            InitIsAcksLong(config.IsAcksLong);
            for (int i = 0; i < config.ChannelCount; ++i)
                AddChannel((int)config.GetChannel((byte)i));
        }

        ~ConnectionConfigInternal() { Dispose(); }

        [MethodImpl(MethodImplOptions.InternalCall)] private extern void InitWrapper();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern byte AddChannel(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern int GetChannel(int i);
        public extern int ChannelSize { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool InitPacketSize(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitFragmentSize(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitResendTimeout(uint value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitDisconnectTimeout(uint value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitConnectTimeout(uint value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitMinUpdateTimeout(uint value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitPingTimeout(uint value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitReducedPingTimeout(uint value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitAllCostTimeout(uint value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitNetworkDropThreshold(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitOverflowDropThreshold(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitMaxConnectionAttempt(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitAckDelay(uint value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitMaxCombinedReliableMessageSize(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitMaxCombinedReliableMessageCount(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitMaxSentMessageQueueSize(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitIsAcksLong(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Dispose();
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed class HostTopologyInternal : IDisposable
    {
        internal IntPtr m_Ptr;

        public HostTopologyInternal(HostTopology topology)
        {
            ConnectionConfigInternal config = new ConnectionConfigInternal(topology.DefaultConfig);
            InitWrapper(config, topology.MaxDefaultConnections);
            config.Dispose();
            for (int i = 0; i < topology.SpecialConnectionConfigsCount; ++i)
            {
                ConnectionConfigInternal special = new ConnectionConfigInternal(topology.SpecialConnectionConfigs[i]);
                AddSpecialConnectionConfigWrapper(special);
                special.Dispose();
            }
            InitReceivedPoolSize(topology.ReceivedMessagePoolSize);
            InitSentMessagePoolSize(topology.SentMessagePoolSize);
            InitMessagePoolSizeGrowthFactor(topology.MessagePoolSizeGrowthFactor);
        }

        ~HostTopologyInternal() { Dispose(); }

        [MethodImpl(MethodImplOptions.InternalCall)] private extern void InitWrapper(ConnectionConfigInternal config, int maxDefaultConnections);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern int AddSpecialConnectionConfigWrapper(ConnectionConfigInternal config);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitReceivedPoolSize(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitSentMessagePoolSize(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitMessagePoolSizeGrowthFactor(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Dispose();
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed class GlobalConfigInternal : IDisposable
    {
        internal IntPtr m_Ptr;

        public GlobalConfigInternal(GlobalConfig config)
        {
            InitWrapper();
            InitThreadAwakeTimeout(config.ThreadAwakeTimeout);
            InitReactorModel((int)config.ReactorModel);
            InitReactorMaximumReceivedMessages(config.ReactorMaximumReceivedMessages);
            InitReactorMaximumSentMessages(config.ReactorMaximumSentMessages);
            InitMaxPacketSize(config.MaxPacketSize);
        }

        ~GlobalConfigInternal() { Dispose(); }

        [MethodImpl(MethodImplOptions.InternalCall)] private extern void InitWrapper();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitThreadAwakeTimeout(uint value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitReactorModel(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitReactorMaximumReceivedMessages(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitReactorMaximumSentMessages(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitMaxPacketSize(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Dispose();
    }

    // The transport for scripts: Init first, Shutdown at the end.
    public sealed class NetworkTransport
    {
        private NetworkTransport() {}

        public static void Init() { InitWithNoParameters(); }
        public static void Init(GlobalConfig config)
        {
            GlobalConfigInternal native = config != null ? new GlobalConfigInternal(config) : null;
            InitWithParameters(native);
            if (native != null)
                native.Dispose();
        }

        static HostTopologyInternal Native(HostTopology topology) { return topology != null ? new HostTopologyInternal(topology) : null; }

        public static int AddHost(HostTopology topology, int port, string ip)
        {
            HostTopologyInternal native = Native(topology);
            int id = ip != null ? AddHostWrapper(native, ip, port, 0, 0) : AddHostWrapperWithoutIp(native, port, 0, 0);
            if (native != null)
                native.Dispose();
            return id;
        }
        public static int AddHost(HostTopology topology, int port) { return AddHost(topology, port, null); }
        public static int AddHost(HostTopology topology) { return AddHost(topology, 0, null); }

        public static int AddWebsocketHost(HostTopology topology, int port, string ip)
        {
            HostTopologyInternal native = Native(topology);
            int id = ip != null ? AddWsHostWrapper(native, ip, port) : AddWsHostWrapperWithoutIp(native, port);
            if (native != null)
                native.Dispose();
            return id;
        }
        public static int AddWebsocketHost(HostTopology topology, int port) { return AddWebsocketHost(topology, port, null); }

        // The end point's serialized address (family first, as the system
        // lays it out) is copied to unmanaged memory for the engine, which
        // checks the family.
        public static int ConnectEndPoint(int hostId, EndPoint endPoint, int exceptionConnectionId, out byte error)
        {
            if (endPoint == null)
                throw new ArgumentNullException("endPoint", "Endpoint must not be null");
            SocketAddress address = endPoint.Serialize();
            int size = address.Size;
            IntPtr native = Marshal.AllocHGlobal(size);
            try
            {
                for (int i = 0; i < size; ++i)
                    Marshal.WriteByte(native, i, address[i]);
                return Internal_ConnectEndPoint(hostId, native, size, exceptionConnectionId, out error);
            }
            finally
            {
                Marshal.FreeHGlobal(native);
            }
        }

        public static bool Send(int hostId, int connectionId, int channelId, byte[] buffer, int size, out byte error)
        {
            return SendWrapper(hostId, connectionId, channelId, buffer, size, out error);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void InitWithNoParameters();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void InitWithParameters(GlobalConfigInternal config);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Shutdown();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string GetAssetId(GameObject go);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void AddSceneId(int id);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetNextSceneId();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void ConnectAsNetworkHost(int hostId, string address, int port, ulong network, ulong source, int node, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void DisconnectNetworkHost(int hostId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern NetworkEventType ReceiveRelayEventFromHost(int hostId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int ConnectToNetworkPeer(int hostId, string address, int port, int exceptionConnectionId, int relaySlotId, ulong network, ulong source, int node, int bytesPerSec, float bucketSizeFactor, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetCurrentIncomingMessageAmount();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetCurrentOutgoingMessageAmount();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetCurrentRtt(int hostId, int connectionId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetNetworkLostPacketNum(int hostId, int connectionId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetPacketSentRate(int hostId, int connectionId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetPacketReceivedRate(int hostId, int connectionId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetRemotePacketReceivedRate(int hostId, int connectionId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetNetIOTimeuS();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string GetConnectionInfo(int hostId, int connectionId, out int port, out ulong network, out ushort dstNode, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetNetworkTimestamp();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetRemoteDelayTimeMS(int hostId, int connectionId, int remoteTime, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool StartSendMulticast(int hostId, int channelId, byte[] buffer, int size, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool SendMulticast(int hostId, int connectionId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool FinishSendMulticast(int hostId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetMaxPacketSize();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int AddWsHostWrapper(HostTopologyInternal topologyInt, string ip, int port);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int AddWsHostWrapperWithoutIp(HostTopologyInternal topologyInt, int port);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int AddHostWrapper(HostTopologyInternal topologyInt, string ip, int port, int minTimeout, int maxTimeout);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int AddHostWrapperWithoutIp(HostTopologyInternal topologyInt, int port, int minTimeout, int maxTimeout);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool RemoveHost(int hostId);
        public static extern bool IsStarted { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int Connect(int hostId, string address, int port, int exeptionConnectionId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int Internal_ConnectEndPoint(int hostId, IntPtr sockAddrStorage, int sockAddrStorageLen, int exceptionConnectionId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int ConnectWithSimulator(int hostId, string address, int port, int exeptionConnectionId, out byte error, ConnectionSimulatorConfig conf);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool Disconnect(int hostId, int connectionId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool SendWrapper(int hostId, int connectionId, int channelId, byte[] buffer, int size, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern NetworkEventType Receive(out int hostId, out int connectionId, out int channelId, byte[] buffer, int bufferSize, out int receivedSize, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern NetworkEventType ReceiveFromHost(int hostId, out int connectionId, out int channelId, byte[] buffer, int bufferSize, out int receivedSize, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetPacketStat(int direction, int packetStatId, int numMsgs, int numBytes);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool StartBroadcastDiscovery(int hostId, int broadcastPort, int key, int version, int subversion, byte[] buffer, int size, int timeout, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void StopBroadcastDiscovery();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool IsBroadcastDiscoveryRunning();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetBroadcastCredentials(int hostId, int key, int version, int subversion, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string GetBroadcastConnectionInfo(int hostId, out int port, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void GetBroadcastConnectionMessage(int hostId, byte[] buffer, int bufferSize, out int receivedSize, out byte error);
    }
}
