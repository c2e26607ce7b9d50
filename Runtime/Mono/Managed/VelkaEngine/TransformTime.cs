using System;
using System.Runtime.CompilerServices;

namespace VelkaEngine
{
    public enum Space
    {
        World = 0,
        Self = 1
    }

    public sealed partial class Application
    {
        // The player quits after the current frame.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Quit();

        // As Object.DontDestroyOnLoad.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void DontDestroyOnLoad(Object target);
    }
}
