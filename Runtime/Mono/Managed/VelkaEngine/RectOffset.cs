using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace VelkaEngine
{
    // Left, right, top and bottom sizes of a rect's edges. An offset either
    // owns its record or is one of a style's four, which it keeps alive by
    // holding the style.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class RectOffset
    {
        [NonSerialized] internal IntPtr m_Ptr;
        private readonly GUIStyle m_SourceStyle;

        public RectOffset() { Init(); }
        public RectOffset(int left, int right, int top, int bottom)
        {
            Init();
            this.left = left;
            this.right = right;
            this.top = top;
            this.bottom = bottom;
        }
        internal RectOffset(GUIStyle sourceStyle, IntPtr source)
        {
            m_SourceStyle = sourceStyle;
            m_Ptr = source;
        }
        ~RectOffset()
        {
            if (m_SourceStyle == null)
                Cleanup();
        }

        public extern int left { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int right { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int top { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int bottom { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int horizontal { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int vertical { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public Rect Add(Rect rect) { Rect result; INTERNAL_CALL_Add(this, ref rect, out result); return result; }
        public Rect Remove(Rect rect) { Rect result; INTERNAL_CALL_Remove(this, ref rect, out result); return result; }

        [MethodImpl(MethodImplOptions.InternalCall)] private extern void Init();
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void Cleanup();
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_Add(RectOffset self, ref Rect rect, out Rect value);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_Remove(RectOffset self, ref Rect rect, out Rect value);
    }
}
