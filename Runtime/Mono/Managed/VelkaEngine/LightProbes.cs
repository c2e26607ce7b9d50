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
        // Assigning replaces the whole list (a null array or entry counts as
        // empty); the loaded scenes then no longer own their lightmaps.
        public static LightmapData[] lightmaps
        {
            get
            {
                Texture2D[] textures = new Texture2D[2 * GetLightmapCount()];
                FillLightmapTextures(textures);
                LightmapData[] result = new LightmapData[textures.Length / 2];
                for (int i = 0; i < result.Length; ++i)
                {
                    result[i] = new LightmapData();
                    result[i].m_Light = textures[2 * i];
                    result[i].m_Dir = textures[2 * i + 1];
                }
                return result;
            }
            set
            {
                int count = value != null ? value.Length : 0;
                Texture2D[] textures = new Texture2D[2 * count];
                for (int i = 0; i < count; ++i)
                {
                    if (value[i] == null)
                        continue;
                    textures[2 * i] = value[i].m_Light;
                    textures[2 * i + 1] = value[i].m_Dir;
                }
                SetLightmapTextures(textures);
            }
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

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern int GetLightmapCount();
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void FillLightmapTextures(Texture2D[] into);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void SetLightmapTextures(Texture2D[] textures);
    }

    // A scene's baked light probes.
    public sealed class LightProbes : Object
    {
        // The blend of the probes around the position, starting at the
        // renderer's cell when one is given; the zero probe without probes.
        public static void GetInterpolatedProbe(Vector3 position, Renderer renderer, out SphericalHarmonicsL2 probe)
        {
            INTERNAL_CALL_GetInterpolatedProbe(ref position, renderer, out probe);
        }

        public Vector3[] positions
        {
            get
            {
                Vector3[] result = new Vector3[count];
                FillPositions(result);
                return result;
            }
        }

        // The setter needs exactly one value per probe (else ArgumentException).
        public SphericalHarmonicsL2[] bakedProbes
        {
            get
            {
                SphericalHarmonicsL2[] result = new SphericalHarmonicsL2[GetBakedProbeCount()];
                FillBakedProbes(result);
                return result;
            }
            set { SetBakedProbes(value); }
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
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern int GetBakedProbeCount();
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void FillPositions(Vector3[] into);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void FillBakedProbes(SphericalHarmonicsL2[] into);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void SetBakedProbes(SphericalHarmonicsL2[] values);
    }

    // Where probes were placed; the player keeps no positions of its own.
    public sealed class LightProbeGroup : Behaviour
    {
        // Reads as empty; an assignment has no effect.
        public extern Vector3[] probePositions { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    }
}
