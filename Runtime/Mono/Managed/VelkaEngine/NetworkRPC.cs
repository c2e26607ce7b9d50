using System;
using System.Runtime.CompilerServices;

namespace VelkaEngine
{
    // Marks a script method that other peers of the legacy networking may
    // call by name; only methods so marked are ever reached.
    [AttributeUsage(AttributeTargets.Method, AllowMultiple = true)]
    public sealed class RPC : Attribute {}

    // A peer of the legacy networking, by its player index (-2 the relay
    // proxy of a server that uses one).
    public struct NetworkPlayer
    {
        internal int m_Index;
        public int index { get { return m_Index; } }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern string Internal_GetIPAddress(int index);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int Internal_GetPort(int index);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern string Internal_GetExternalIP();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int Internal_GetExternalPort();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern string Internal_GetLocalIP();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int Internal_GetLocalPort();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int Internal_GetPlayerIndex();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern string Internal_GetGUID(int index);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern string Internal_GetLocalGUID();

        // This peer's own address and port for itself, the ones a peer reached
        // over the network sees otherwise.
        public string ipAddress { get { return m_Index == Internal_GetPlayerIndex() ? Internal_GetLocalIP() : Internal_GetIPAddress(m_Index); } }
        public int port { get { return m_Index == Internal_GetPlayerIndex() ? Internal_GetLocalPort() : Internal_GetPort(m_Index); } }
        public string guid { get { return m_Index == Internal_GetPlayerIndex() ? Internal_GetLocalGUID() : Internal_GetGUID(m_Index); } }
        public string externalIP { get { return Internal_GetExternalIP(); } }
        public int externalPort { get { return Internal_GetExternalPort(); } }

        public static bool operator ==(NetworkPlayer a, NetworkPlayer b) { return a.m_Index == b.m_Index; }
        public static bool operator !=(NetworkPlayer a, NetworkPlayer b) { return a.m_Index != b.m_Index; }
        public override bool Equals(object other) { return other is NetworkPlayer && ((NetworkPlayer)other).m_Index == m_Index; }
        public override int GetHashCode() { return m_Index.GetHashCode(); }
        public override string ToString() { return m_Index.ToString(); }
    }

    // A networked object's ID, laid out as the engine keeps it: level prefix,
    // id, kind (1 a scene id).
    public struct NetworkViewID
    {
        internal int m_LevelPrefix;
        internal int m_ID;
        internal int m_Type;
        public int id { get { return m_ID; } }
        public bool isSceneID { get { return m_Type == 1; } }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_get_unassigned(out NetworkViewID value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_Internal_IsMine(ref NetworkViewID value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_GetOwner(ref NetworkViewID value, out NetworkPlayer player);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern string INTERNAL_CALL_Internal_GetString(ref NetworkViewID value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_Internal_Compare(ref NetworkViewID one, ref NetworkViewID two);

        public static NetworkViewID unassigned { get { NetworkViewID value; INTERNAL_get_unassigned(out value); return value; } }
        public bool isMine { get { return INTERNAL_CALL_Internal_IsMine(ref this); } }
        public NetworkPlayer owner { get { NetworkPlayer player; INTERNAL_CALL_Internal_GetOwner(ref this, out player); return player; } }
        public override string ToString() { return INTERNAL_CALL_Internal_GetString(ref this); }

        public static bool operator ==(NetworkViewID a, NetworkViewID b) { return INTERNAL_CALL_Internal_Compare(ref a, ref b); }
        public static bool operator !=(NetworkViewID a, NetworkViewID b) { return !INTERNAL_CALL_Internal_Compare(ref a, ref b); }
        public override bool Equals(object other) { return other is NetworkViewID && this == (NetworkViewID)other; }
        public override int GetHashCode() { return m_ID ^ (m_LevelPrefix << 16) ^ (m_Type << 30); }
    }

    // What an arriving RPC's receiver is told about it, laid out as the
    // engine builds it (the engine fills the fields).
#pragma warning disable 649
    public struct NetworkMessageInfo
    {
        double m_TimeStamp;
        NetworkPlayer m_Sender;
        NetworkViewID m_ViewID;
        public double timestamp { get { return m_TimeStamp; } }
        public NetworkPlayer sender { get { return m_Sender; } }
        public NetworkViewID viewID { get { return m_ViewID; } }
        // The view the message came through; none for one without a view.
        public NetworkView networkView
        {
            get { return m_ViewID == NetworkViewID.unassigned ? NullNetworkView() : NetworkView.Find(m_ViewID); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern NetworkView NullNetworkView();
    }
#pragma warning restore 649

    // The packer of one view's state while "OnSerializeNetworkView" runs:
    // writing when this peer sends, reading when a state arrives. Kept past
    // the call it throws.
    public sealed class BitStream
    {
        internal IntPtr m_Ptr;

        [MethodImpl(MethodImplOptions.InternalCall)] extern void Serializeb(ref int value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Serializec(ref char value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Serializes(ref short value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Serializei(ref int value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Serializef(ref float value, float maxDelta);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Serializeq(BitStream self, ref Quaternion value, float maxDelta);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Serializev(BitStream self, ref Vector3 value, float maxDelta);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Serializen(BitStream self, ref NetworkViewID value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Serialize(ref string value);

        public void Serialize(ref bool value) { int v = value ? 1 : 0; Serializeb(ref v); value = v != 0; }
        public void Serialize(ref char value) { Serializec(ref value); }
        public void Serialize(ref short value) { Serializes(ref value); }
        public void Serialize(ref int value) { Serializei(ref value); }
        public void Serialize(ref float value) { Serializef(ref value, 0.00001F); }
        public void Serialize(ref float value, float maxDelta) { Serializef(ref value, maxDelta); }
        public void Serialize(ref Quaternion value) { INTERNAL_CALL_Serializeq(this, ref value, 0.00001F); }
        public void Serialize(ref Quaternion value, float maxDelta) { INTERNAL_CALL_Serializeq(this, ref value, maxDelta); }
        public void Serialize(ref Vector3 value) { INTERNAL_CALL_Serializev(this, ref value, 0.00001F); }
        public void Serialize(ref Vector3 value, float maxDelta) { INTERNAL_CALL_Serializev(this, ref value, maxDelta); }
        public void Serialize(ref NetworkPlayer value) { int index = value.m_Index; Serializei(ref index); value.m_Index = index; }
        public void Serialize(ref NetworkViewID value) { INTERNAL_CALL_Serializen(this, ref value); }

        public extern bool isReading { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isWriting { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    }
}
