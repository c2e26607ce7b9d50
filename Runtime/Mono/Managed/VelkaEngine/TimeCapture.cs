using System.Runtime.CompilerServices;

namespace VelkaEngine
{
    public static partial class Time
    {
        // Above 0, game time moves on by 1 / captureFramerate seconds a frame
        // whatever the clock reads, so a game runs the same way every time.
        public static extern int captureFramerate
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }
}
