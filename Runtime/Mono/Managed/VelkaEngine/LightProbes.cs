using System.Runtime.CompilerServices;
using VelkaEngine.Rendering;

namespace VelkaEngine
{
    // The directional mode the lightmaps were baked in.
    public enum LightmapsMode
    {
        NonDirectional = 0,
        CombinedDirectional = 1,
        SeparateDirectional = 2,
    }

    // One lightmap entry: the colour lightmap and its indirect companion.
    public sealed class LightmapData
    {
        internal Texture2D m_Light;
        internal Texture2D m_Dir;

        public Texture2D lightmapFar { get { return m_Light; } set { m_Light = value; } }
        public Texture2D lightmapNear { get { return m_Dir; } set { m_Dir = value; } }
    }

    // The current scene's lightmaps, their mode and its light probes.
    public sealed class LightmapSettings : Object
    {
        // Assigning replaces the whole list (a null array is an empty one; a
        // null entry raises NullReferenceException and nothing changes); the
        // loaded scenes then no longer own their lightmaps.
        public static extern LightmapData[] lightmaps
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        // Reads NonDirectional; an assignment has no effect.
        public static extern LightmapsMode lightmapsModeLegacy
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        // Values other than the three throw ArgumentException.
        public static extern LightmapsMode lightmapsMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public static extern LightProbes lightProbes
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        // The settings' defaults, applied.
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void Reset();
    }

    // A scene's baked light probes.
    public sealed class LightProbes : Object
    {
        // The blend of the probes around the position, starting at the
        // renderer's cell when one is given; without probes the output is
        // left as it was.
        public static void GetInterpolatedProbe(Vector3 position, Renderer renderer, out SphericalHarmonicsL2 probe)
        {
            INTERNAL_CALL_GetInterpolatedProbe(ref position, renderer, out probe);
        }

        public extern Vector3[] positions
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        // The setter needs exactly one value per probe (else ArgumentException).
        public extern SphericalHarmonicsL2[] bakedProbes
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern int count
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public extern int cellCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_GetInterpolatedProbe(ref Vector3 position, Renderer renderer, out SphericalHarmonicsL2 probe);
    }

    // Where probes were placed; the player keeps no positions of its own.
    public sealed class LightProbeGroup : Behaviour
    {
        // Reads as empty; an assignment has no effect.
        public extern Vector3[] probePositions { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    }
}
