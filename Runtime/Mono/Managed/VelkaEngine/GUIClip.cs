using System;
using System.Runtime.CompilerServices;

namespace VelkaEngine
{
    // The GUI's clip stack and matrix, always applied with the current event.
    internal sealed class GUIClip
    {
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_Push(ref Rect screenRect, ref Vector2 scrollOffset, ref Vector2 renderOffset, bool resetOffset);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void Pop();
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void GetTopRect(out Rect value);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_Unclip_Vector2(ref Vector2 pos);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_get_topmostRect(out Rect value);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_Unclip_Rect(ref Rect rect);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_Clip_Vector2(ref Vector2 absolutePos);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_Internal_Clip_Rect(ref Rect absoluteRect);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void Reapply();
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void GetMatrix(out Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_SetMatrix(ref Matrix4x4 m);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_get_visibleRect(out Rect value);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void Internal_GetAbsoluteMousePosition(out Vector2 output);

        public static extern bool enabled { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        internal static void Push(Rect screenRect, Vector2 scrollOffset, Vector2 renderOffset, bool resetOffset)
        {
            INTERNAL_CALL_Push(ref screenRect, ref scrollOffset, ref renderOffset, resetOffset);
        }
        internal static Rect topmostRect { get { Rect r; INTERNAL_get_topmostRect(out r); return r; } }
        internal static Rect visibleRect { get { Rect r; INTERNAL_get_visibleRect(out r); return r; } }
        internal static Rect GetTopRect() { Rect r; GetTopRect(out r); return r; }
        internal static Vector2 Unclip(Vector2 pos) { INTERNAL_CALL_Unclip_Vector2(ref pos); return pos; }
        internal static Rect Unclip(Rect rect) { INTERNAL_CALL_Unclip_Rect(ref rect); return rect; }
        internal static Vector2 Clip(Vector2 absolutePos) { INTERNAL_CALL_Clip_Vector2(ref absolutePos); return absolutePos; }
        internal static Rect Clip(Rect absoluteRect) { INTERNAL_CALL_Internal_Clip_Rect(ref absoluteRect); return absoluteRect; }
        internal static Matrix4x4 GetMatrix() { Matrix4x4 m; GetMatrix(out m); return m; }
        internal static void SetMatrix(Matrix4x4 m) { INTERNAL_CALL_SetMatrix(ref m); }
        internal static Vector2 absoluteMousePosition { get { Vector2 v; Internal_GetAbsoluteMousePosition(out v); return v; } }
    }
}
