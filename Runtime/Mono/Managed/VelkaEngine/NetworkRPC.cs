using System;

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
}
