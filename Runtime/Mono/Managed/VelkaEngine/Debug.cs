using System.Runtime.CompilerServices;

namespace VelkaEngine
{
    public static class Debug
    {
        // One plain entry in the engine's log; null logs "Null".
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Log(string message);
    }
}
