using System.Runtime.CompilerServices;

namespace VelkaEngine.Experimental.Director
{
    // Blends its inputs by their weights.
    public class AnimationMixerPlayable : AnimationPlayable
    {
        public AnimationMixerPlayable() : base(true) { InstantiateEnginePlayable(this); }
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void InstantiateEnginePlayable(AnimationMixerPlayable self);
    }

    // Plays one clip at its own speed (not clamped; a negative one plays backward).
    public class AnimationClipPlayable : AnimationPlayable
    {
        public AnimationClipPlayable(AnimationClip clip) : base(true) { InstantiateEnginePlayable(this, clip); }
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void InstantiateEnginePlayable(AnimationClipPlayable self, AnimationClip clip);
        public extern AnimationClip clip { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float speed { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    }
}
