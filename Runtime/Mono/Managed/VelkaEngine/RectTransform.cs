using System.Runtime.CompilerServices;

namespace VelkaEngine
{
    // Which of a rect transform's values another object drives; none in a player.
    public enum DrivenTransformProperties { None = 0, All = -1 }

    public sealed partial class RectTransform : Transform
    {
        public Rect rect { get { Rect value; INTERNAL_get_rect(out value); return value; } }
        public Vector2 anchorMin { get { Vector2 value; INTERNAL_get_anchorMin(out value); return value; } set { INTERNAL_set_anchorMin(ref value); } }
        public Vector2 anchorMax { get { Vector2 value; INTERNAL_get_anchorMax(out value); return value; } set { INTERNAL_set_anchorMax(ref value); } }
        public Vector2 anchoredPosition { get { Vector2 value; INTERNAL_get_anchoredPosition(out value); return value; } set { INTERNAL_set_anchoredPosition(ref value); } }
        public Vector2 sizeDelta { get { Vector2 value; INTERNAL_get_sizeDelta(out value); return value; } set { INTERNAL_set_sizeDelta(ref value); } }
        public Vector2 pivot { get { Vector2 value; INTERNAL_get_pivot(out value); return value; } set { INTERNAL_set_pivot(ref value); } }

        // Raised when a rect transform wakes or is deactivated, so the
        // scripts that drive its values set them again.
        public delegate void ReapplyDrivenProperties(RectTransform driven);
        public static event ReapplyDrivenProperties reapplyDrivenProperties;

        private static void SendReapplyDrivenProperties(RectTransform driven)
        {
            ReapplyDrivenProperties handler = reapplyDrivenProperties;
            if (handler != null)
                handler(driven);
        }

        public extern Object drivenByObject { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern DrivenTransformProperties drivenProperties { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_get_rect(out Rect value);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_get_anchorMin(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_set_anchorMin(ref Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_get_anchorMax(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_set_anchorMax(ref Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_get_anchoredPosition(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_set_anchoredPosition(ref Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_get_sizeDelta(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_set_sizeDelta(ref Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_get_pivot(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_set_pivot(ref Vector2 value);
    }

    // Undo records are an editing feature: in a player these calls do nothing.
    public sealed class RuntimeUndo
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetTransformParent(Transform transform, Transform newParent, string name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void RecordObject(Object objectToUndo, string name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void RecordObjects(Object[] objectsToUndo, string name);
    }
}
