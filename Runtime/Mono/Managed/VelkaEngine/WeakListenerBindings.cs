using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace VelkaEngine
{
    // Calls each method of the array held by gchandle on inst with the
    // arguments; a throwing listener is logged and the rest still run.
    internal class WeakListenerBindings
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void InvokeCallbacks(object inst, GCHandle gchandle, object[] parameters);
    }
}
