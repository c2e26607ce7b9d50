using System;
using System.Runtime.CompilerServices;

namespace VelkaEngine
{
    // Marks a script method that other peers of the legacy networking may
    // call by name; only methods so marked are ever reached.
    [AttributeUsage(AttributeTargets.Method, AllowMultiple = true)]
    public sealed class RPC : Attribute {}

    // A peer of the legacy networking, by its player index.
    public struct NetworkPlayer
    {
        internal int m_Index;
        public int index { get { return m_Index; } }
    }

    // A networked object's ID, laid out as the engine keeps it.
    public struct NetworkViewID
    {
        internal int m_LevelPrefix;
        internal int m_ID;
        internal int m_Type;
        public int id { get { return m_ID; } }
        public bool isSceneID { get { return m_Type == 1; } }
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
