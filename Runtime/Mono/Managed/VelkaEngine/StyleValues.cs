using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace VelkaEngine
{
    // Managed holders of native values: the first field points at the value
    // the object owns; the engine copies whole values through it.
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class Gradient
    {
        [NonSerialized] internal IntPtr m_Ptr;

        public Gradient() { Init(); }
        ~Gradient() { Cleanup(); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void Init();
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void Cleanup();
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class AnimationCurve
    {
        [NonSerialized] internal IntPtr m_Ptr;

        public AnimationCurve(params Keyframe[] keys) { Init(keys); }
        public AnimationCurve() { Init(null); }
        ~AnimationCurve() { Cleanup(); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void Init(Keyframe[] keys);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void Cleanup();
    }
}
