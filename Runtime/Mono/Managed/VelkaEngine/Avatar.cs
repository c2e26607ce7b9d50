using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace VelkaEngine
{
    // A model's compiled hierarchy for animation, loaded or built at run time.
    public sealed class Avatar : Object
    {
        private Avatar() {}
        public extern bool isValid { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isHuman { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void SetMuscleMinMax(int muscleId, float min, float max);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void SetParameter(int parameterId, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern float GetAxisLength(int humanId);
        internal Quaternion GetPreRotation(int humanId) { Quaternion q; GetPreRotation(humanId, out q); return q; }
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void GetPreRotation(int humanId, out Quaternion value);
        internal Quaternion GetPostRotation(int humanId) { Quaternion q; GetPostRotation(humanId, out q); return q; }
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void GetPostRotation(int humanId, out Quaternion value);
        internal Quaternion GetZYPostQ(int humanId, Quaternion parentQ, Quaternion q)
        {
            Quaternion value;
            INTERNAL_CALL_GetZYPostQ(this, humanId, ref parentQ, ref q, out value);
            return value;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_GetZYPostQ(Avatar self, int humanId, ref Quaternion parentQ, ref Quaternion q, out Quaternion value);
        internal Quaternion GetZYRoll(int humanId, Vector3 uvw)
        {
            Quaternion value;
            INTERNAL_CALL_GetZYRoll(this, humanId, ref uvw, out value);
            return value;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_GetZYRoll(Avatar self, int humanId, ref Vector3 uvw, out Quaternion value);
        internal Vector3 GetLimitSign(int humanId) { Vector3 v; GetLimitSign(humanId, out v); return v; }
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void GetLimitSign(int humanId, out Vector3 value);
    }

    // Limits of one human bone in degrees; the defaults apply unless useDefaultValues is 0.
    [StructLayout(LayoutKind.Sequential)]
    public struct HumanLimit
    {
        public Vector3 min;
        public Vector3 max;
        public Vector3 center;
        public float axisLength;
        public int useDefaultValues;
    }

    // The transform that plays a human bone.
    [StructLayout(LayoutKind.Sequential)]
    public struct HumanBone
    {
        public string boneName;
        public string humanName;
        public HumanLimit limit;
    }

    // The reference pose of one transform, by name.
    [StructLayout(LayoutKind.Sequential)]
    public struct SkeletonBone
    {
        public string name;
        public Vector3 position;
        public Quaternion rotation;
        public Vector3 scale;
        public int transformModified;
    }

    // Laid out as the engine reads it.
    [StructLayout(LayoutKind.Sequential)]
    public struct HumanDescription
    {
        public HumanBone[] human;
        public SkeletonBone[] skeleton;
        public float upperArmTwist;
        public float lowerArmTwist;
        public float upperLegTwist;
        public float lowerLegTwist;
        public float armStretch;
        public float legStretch;
        public float feetSpacing;
        public bool hasTranslationDoF;
    }

    public class AvatarBuilder
    {
        public static Avatar BuildHumanAvatar(GameObject go, HumanDescription humanDescription)
        {
            return INTERNAL_CALL_BuildHumanAvatarMono(go, ref humanDescription);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern Avatar INTERNAL_CALL_BuildHumanAvatarMono(GameObject go, ref HumanDescription humanDescription);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern Avatar BuildGenericAvatar(GameObject go, string rootMotionTransformName);
    }
}
