using System;
using System.Runtime.CompilerServices;

namespace VelkaEngine
{
    public enum Space
    {
        World = 0,
        Self = 1
    }

    // The game's clocks as the time manager keeps them.
    public static partial class Time
    {
        public static extern float deltaTime { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern float time { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern int frameCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern float fixedDeltaTime { [MethodImpl(MethodImplOptions.InternalCall)] get; }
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
