using System.Runtime.CompilerServices;

namespace VelkaEngineInternal
{
    // The realtime GI debug view: which renderer's GI textures are drawn
    // after each camera, and the timer that cycles through the renderers.
    public sealed class GIDebugVisualisation
    {
        // Every system's albedo and emission rendered again.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void ResetRuntimeInputTextures();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void PlayCycleMode();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void PauseCycleMode();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void StopCycleMode();

        public static extern bool cycleMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public static extern bool pauseCycleMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        // The kind of GI texture shown.
        public static extern int texType
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void CycleSkipInstances(int skip);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void CycleSkipSystems(int skip);
    }
}
