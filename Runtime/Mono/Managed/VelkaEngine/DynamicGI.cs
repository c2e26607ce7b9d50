using System.Runtime.CompilerServices;

namespace VelkaEngine
{
    // The realtime GI of the loaded scenes: its output scale and update
    // threshold, whether a frame waits for it, and what a script can make it
    // recompute.
    public sealed class DynamicGI
    {
        public static extern float indirectScale
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public static extern float updateThreshold
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        // When on, each frame runs the GI until it converged.
        public static extern bool synchronousMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        // A constant emission colour for the renderer's surfaces.
        public static void SetEmissive(Renderer renderer, Color color) { INTERNAL_CALL_SetEmissive(renderer, ref color); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_SetEmissive(Renderer renderer, ref Color color);

        // The renderer's albedo and emission are rendered again.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void UpdateMaterialsForRenderer(Renderer renderer);

        // The ambient probe from the sky, and the sky sent to the GI again.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void UpdateEnvironment();
    }
}
