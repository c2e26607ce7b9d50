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

        // The terrain's albedo and emission are rendered again, the chunks
        // under the rectangle of its UV space (0 to 1) where it is split.
        public static void UpdateMaterials(Terrain terrain) { UpdateMaterials(terrain, new Rect { m_XMin = 0, m_YMin = 0, m_Width = 1, m_Height = 1 }); }
        public static void UpdateMaterials(Terrain terrain, Rect uvBounds) { INTERNAL_CALL_UpdateMaterialsForTerrain(terrain, ref uvBounds); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_UpdateMaterialsForTerrain(Terrain terrain, ref Rect uvBounds);

        // The ambient probe from the sky, and the sky sent to the GI again.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void UpdateEnvironment();
    }
}
