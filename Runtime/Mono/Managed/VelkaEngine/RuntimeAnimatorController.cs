using System.Runtime.CompilerServices;

namespace VelkaEngine
{
    public class RuntimeAnimatorController : Object
    {
        protected RuntimeAnimatorController() {}
        public extern AnimationClip[] animationClips { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    }
}
