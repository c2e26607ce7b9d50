using System.Runtime.CompilerServices;

namespace VelkaEngine
{
    public enum WrapMode
    {
        Once = 1,
        Loop = 2,
        PingPong = 4,
        Default = 0,
        ClampForever = 8,
        Clamp = 1,
    }

    public class Motion : Object
    {
        protected Motion() {}
        public extern float averageDuration { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float averageAngularSpeed { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public Vector3 averageSpeed { get { Vector3 v; INTERNAL_get_averageSpeed(out v); return v; } }
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_get_averageSpeed(out Vector3 value);
        public extern float apparentSpeed { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isLooping { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isAnimatorMotion { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isHumanMotion { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool legacy { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool ValidateIfRetargetable(bool val);
    }

    public sealed class AnimationClip : Motion
    {
        public AnimationClip() { Internal_CreateAnimationClip(this); }
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void Internal_CreateAnimationClip(AnimationClip self);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SampleAnimation(GameObject go, float time);
        public extern float length { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        internal extern float startTime { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        internal extern float stopTime { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float frameRate
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern WrapMode wrapMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public Bounds localBounds
        {
            get { Bounds value; INTERNAL_get_localBounds(out value); return value; }
            set { INTERNAL_set_localBounds(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_get_localBounds(out Bounds value);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_set_localBounds(ref Bounds value);
        public new extern bool legacy
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool humanMotion { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetCurve(string relativePath, System.Type type, string propertyName, AnimationCurve curve);
        public void ClearCurves() { INTERNAL_CALL_ClearCurves(this); }
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_ClearCurves(AnimationClip self);
        public void EnsureQuaternionContinuity() { INTERNAL_CALL_EnsureQuaternionContinuity(this); }
        public void AddEvent(AnimationEvent evt) { AddEventInternal(evt); }
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void AddEventInternal(object evt);
        public AnimationEvent[] events { get { return (AnimationEvent[])GetEventsInternal(); } set { SetEventsInternal(value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern System.Array GetEventsInternal();
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void SetEventsInternal(System.Array value);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_EnsureQuaternionContinuity(AnimationClip self);
    }
}
