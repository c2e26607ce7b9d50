namespace VelkaEngine
{
    // Value types the engine passes to and from scripts; the engine reads and
    // writes their fields by layout, so only the fields are declared here.
    public partial struct Vector3 { public float x, y, z; }
    public struct Vector4 { public float x, y, z, w; }
    public struct Rect { public float m_XMin, m_YMin, m_Width, m_Height; }
    public partial struct Quaternion { public float x, y, z, w; }
    public partial struct Matrix4x4
    {
        public float m00, m10, m20, m30, m01, m11, m21, m31, m02, m12, m22, m32, m03, m13, m23, m33;
    }
    public partial struct Bounds { public Vector3 m_Center, m_Extents; }
    public struct Resolution { public int m_Width, m_Height, m_RefreshRate; }
    public partial struct Particle
    {
        public Vector3 m_Position, m_Velocity;
        public float m_Size, m_Rotation, m_AngularVelocity, m_Energy, m_StartEnergy;
        public Color m_Color;
    }
    public struct Color { public float r, g, b, a; }
    public partial struct LayerMask { public int m_Mask; }
    public struct BoneWeight
    {
        public float m_Weight0, m_Weight1, m_Weight2, m_Weight3;
        public int m_BoneIndex0, m_BoneIndex1, m_BoneIndex2, m_BoneIndex3;
    }
    public struct Keyframe { public float m_Time, m_Value, m_InTangent, m_OutTangent; public int m_TangentMode; }
    public struct GradientColorKey { public Color color; public float time; }
    public struct GradientAlphaKey { public float alpha, time; }
    public partial struct WebCamDevice { public string m_Name; public int m_Flags; }
    public struct CacheIndex { public string name; public int bytesUsed, expires; }
}

namespace VelkaEngine.Rendering
{
    public struct SphericalHarmonicsL2
    {
        public float shr0, shr1, shr2, shr3, shr4, shr5, shr6, shr7, shr8;
        public float shg0, shg1, shg2, shg3, shg4, shg5, shg6, shg7, shg8;
        public float shb0, shb1, shb2, shb3, shb4, shb5, shb6, shb7, shb8;

        public void Clear() { INTERNAL_CALL_ClearInternal(ref this); }
        public void AddAmbientLight(Color color) { INTERNAL_CALL_AddAmbientLightInternal(ref color, ref this); }
        // The intensity scales the colour.
        public void AddDirectionalLight(Vector3 direction, Color color, float intensity)
        {
            Color scaled;
            scaled.r = color.r * intensity; scaled.g = color.g * intensity; scaled.b = color.b * intensity; scaled.a = color.a * intensity;
            INTERNAL_CALL_AddDirectionalLightInternal(ref direction, ref scaled, ref this);
        }

        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_ClearInternal(ref SphericalHarmonicsL2 sh);
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_AddAmbientLightInternal(ref Color color, ref SphericalHarmonicsL2 sh);
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_AddDirectionalLightInternal(ref Vector3 direction, ref Color color, ref SphericalHarmonicsL2 sh);
    }
    public struct ReflectionProbeBlendInfo { public int probeInstanceID; public float weight; }
}
