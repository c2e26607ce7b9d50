using System.Runtime.CompilerServices;

namespace VelkaEngine
{
    // The key calls of curves; the engine smooths the neighbours of a key it adds.
    public sealed partial class AnimationCurve
    {
        [MethodImpl(MethodImplOptions.InternalCall)] public extern float Evaluate(float time);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern int AddKey(float time, float value);
        public int MoveKey(int index, Keyframe key) { return INTERNAL_CALL_MoveKey(this, index, ref key); }
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern int INTERNAL_CALL_MoveKey(AnimationCurve self, int index, ref Keyframe key);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SmoothTangents(int index, float weight);
        public extern int length { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    }
}
