using System;

namespace VelkaEngine
{
    // Marks a script method that other peers of the legacy networking may
    // call by name; only methods so marked are ever reached.
    [AttributeUsage(AttributeTargets.Method, AllowMultiple = true)]
    public sealed class RPC : Attribute {}
}
