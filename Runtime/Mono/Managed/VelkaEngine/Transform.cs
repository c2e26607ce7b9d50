using System;
using System.Collections;
using System.Runtime.CompilerServices;

namespace VelkaEngine
{
    // A transform's place in the world and in the hierarchy. Enumerating a
    // transform gives its children in order.
    public partial class Transform : IEnumerable
    {
        // Where the native transform keeps its father link, its local
        // position, its change state and its child count (the engine checks
        // them), and the change state's bytes.
        private const int kNativeFatherOffset = 48;
        private const int kNativeLocalPositionOffset = 56;
        private const int kNativeStateOffset = 104;
        private const int kNativeChildCountOffset = 192;
        private const int kStatePendingMask = 0;
        private const int kStateHasCachedMatrix = 1;
        private const int kStateHasChanged = 2;
        private const int kStateSupportsTransformChanged = 3;
        private const int kParentingChangedBit = 0x20;
        private const int kFloatExponentBits = 0x7F800000;

        // Inlined into the caller: the JIT copies a struct field by field at
        // each call level, which costs more than the native call. A root's
        // position is its local one, read in place; a child and a destroyed
        // transform (no native pointer, which raises) take the native call.
        public Vector3 position
        {
            [MethodImpl(MethodImplOptions.AggressiveInlining)] get
            {
                unsafe
                {
                    byte* native = (byte*)m_CachedPtr;
                    if (native != null && *(void**)(native + kNativeFatherOffset) == null)
                        return *(Vector3*)(native + kNativeLocalPositionOffset);
                }
                Vector3 value;
                INTERNAL_get_position(out value);
                return value;
            }
            // A finite value for a root without children, change listeners
            // or a pending parenting change is stored in place, with the
            // notification's whole effect on the change state; everything
            // else, a refused value too, takes the native call.
            [MethodImpl(MethodImplOptions.AggressiveInlining)] set
            {
                unsafe
                {
                    byte* native = (byte*)m_CachedPtr;
                    if (native != null && *(void**)(native + kNativeFatherOffset) == null && *(ulong*)(native + kNativeChildCountOffset) == 0 &&
                        (*(int*)&value.x & kFloatExponentBits) != kFloatExponentBits && (*(int*)&value.y & kFloatExponentBits) != kFloatExponentBits &&
                        (*(int*)&value.z & kFloatExponentBits) != kFloatExponentBits)
                    {
                        byte* state = *(byte**)(native + kNativeStateOffset);
                        if (state[kStateSupportsTransformChanged] == 0 && (state[kStatePendingMask] & kParentingChangedBit) == 0)
                        {
                            Vector3* local = (Vector3*)(native + kNativeLocalPositionOffset);
                            if (local->x != value.x || local->y != value.y || local->z != value.z)
                            {
                                *local = value;
                                state[kStatePendingMask] = 0;
                                state[kStateHasCachedMatrix] = 0;
                                state[kStateHasChanged] = 1;
                            }
                            return;
                        }
                    }
                }
                INTERNAL_set_position(ref value);
            }
        }

        // Relative to the parent; the setters keep the children's local values.
        public Vector3 localPosition
        {
            [MethodImpl(MethodImplOptions.AggressiveInlining)] get { Vector3 value; INTERNAL_get_localPosition(out value); return value; }
            [MethodImpl(MethodImplOptions.AggressiveInlining)] set { INTERNAL_set_localPosition(ref value); }
        }

        // In degrees, about z, then x, then y.
        public Vector3 localEulerAngles
        {
            [MethodImpl(MethodImplOptions.AggressiveInlining)] get { Vector3 value; INTERNAL_get_localEulerAngles(out value); return value; }
            [MethodImpl(MethodImplOptions.AggressiveInlining)] set { INTERNAL_set_localEulerAngles(ref value); }
        }

        public Quaternion rotation
        {
            [MethodImpl(MethodImplOptions.AggressiveInlining)] get { Quaternion value; INTERNAL_get_rotation(out value); return value; }
            [MethodImpl(MethodImplOptions.AggressiveInlining)] set { INTERNAL_set_rotation(ref value); }
        }

        public Quaternion localRotation
        {
            [MethodImpl(MethodImplOptions.AggressiveInlining)] get { Quaternion value; INTERNAL_get_localRotation(out value); return value; }
            [MethodImpl(MethodImplOptions.AggressiveInlining)] set { INTERNAL_set_localRotation(ref value); }
        }

        public Vector3 localScale
        {
            [MethodImpl(MethodImplOptions.AggressiveInlining)] get { Vector3 value; INTERNAL_get_localScale(out value); return value; }
            [MethodImpl(MethodImplOptions.AggressiveInlining)] set { INTERNAL_set_localScale(ref value); }
        }

        public Vector3 lossyScale
        {
            get { Vector3 value; INTERNAL_get_lossyScale(out value); return value; }
        }

        public Matrix4x4 worldToLocalMatrix
        {
            get { Matrix4x4 value; INTERNAL_get_worldToLocalMatrix(out value); return value; }
        }

        public Matrix4x4 localToWorldMatrix
        {
            get { Matrix4x4 value; INTERNAL_get_localToWorldMatrix(out value); return value; }
        }

        // Along the transform's own axes unless relativeTo is World.
        public void Translate(Vector3 translation) { Translate(translation, Space.Self); }
        public void Translate(Vector3 translation, Space relativeTo)
        {
            Vector3 offset = relativeTo == Space.World ? translation : TransformDirection(translation);
            Vector3 moved = position;
            moved.x += offset.x;
            moved.y += offset.y;
            moved.z += offset.z;
            position = moved;
        }
        public void Translate(float x, float y, float z) { Translate(x, y, z, Space.Self); }
        public void Translate(float x, float y, float z, Space relativeTo)
        {
            Vector3 translation;
            translation.x = x;
            translation.y = y;
            translation.z = z;
            Translate(translation, relativeTo);
        }

        // Setting keeps the world placement.
        public Transform parent
        {
            get { return parentInternal; }
            set { parentInternal = value; }
        }

        internal extern Transform parentInternal
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        // worldPositionStays false keeps the local values instead.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetParent(Transform parent, bool worldPositionStays);

        public extern Transform root { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int childCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool hasChanged
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        // Below 0 or at the child count raises "Transform child out of bounds".
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Transform GetChild(int index);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern int GetChildCount();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void DetachChildren();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetAsFirstSibling();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetAsLastSibling();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetSiblingIndex(int index);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern int GetSiblingIndex();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Transform Find(string name);
        // True for the transform itself; a null parent raises.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool IsChildOf(Transform parent);

        public Vector3 TransformDirection(Vector3 direction) { Vector3 value; INTERNAL_CALL_TransformDirection(this, ref direction, out value); return value; }
        public Vector3 InverseTransformDirection(Vector3 direction) { Vector3 value; INTERNAL_CALL_InverseTransformDirection(this, ref direction, out value); return value; }
        public Vector3 TransformVector(Vector3 vector) { Vector3 value; INTERNAL_CALL_TransformVector(this, ref vector, out value); return value; }
        public Vector3 InverseTransformVector(Vector3 vector) { Vector3 value; INTERNAL_CALL_InverseTransformVector(this, ref vector, out value); return value; }
        public Vector3 TransformPoint(Vector3 point) { Vector3 value; INTERNAL_CALL_TransformPoint(this, ref point, out value); return value; }
        public Vector3 InverseTransformPoint(Vector3 point) { Vector3 value; INTERNAL_CALL_InverseTransformPoint(this, ref point, out value); return value; }

        // Degrees about a world axis through the transform's own position.
        public void RotateAround(Vector3 axis, float angle) { INTERNAL_CALL_RotateAround(this, ref axis, angle); }
        public void RotateAroundLocal(Vector3 axis, float angle) { INTERNAL_CALL_RotateAroundLocal(this, ref axis, angle); }
        internal void RotateAroundInternal(Vector3 axis, float angle) { INTERNAL_CALL_RotateAroundInternal(this, ref axis, angle); }

        public void LookAt(Vector3 worldPosition, Vector3 worldUp) { INTERNAL_CALL_LookAt(this, ref worldPosition, ref worldUp); }
        public void LookAt(Vector3 worldPosition)
        {
            Vector3 up;
            up.x = 0.0f;
            up.y = 1.0f;
            up.z = 0.0f;
            LookAt(worldPosition, up);
        }
        public void LookAt(Transform target, Vector3 worldUp)
        {
            if (target)
                LookAt(target.position, worldUp);
        }
        public void LookAt(Transform target)
        {
            if (target)
                LookAt(target.position);
        }

        public IEnumerator GetEnumerator() { return new Enumerator(this); }

        private sealed class Enumerator : IEnumerator
        {
            private readonly Transform m_Outer;
            private int m_Index = -1;

            internal Enumerator(Transform outer) { m_Outer = outer; }

            public object Current
            {
                get { return m_Outer.GetChild(m_Index); }
            }

            public bool MoveNext()
            {
                return ++m_Index < m_Outer.childCount;
            }

            public void Reset() { m_Index = -1; }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_get_position(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_set_position(ref Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_get_localPosition(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_set_localPosition(ref Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_get_localEulerAngles(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_set_localEulerAngles(ref Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_get_rotation(out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_set_rotation(ref Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_get_localRotation(out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_set_localRotation(ref Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_get_localScale(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_set_localScale(ref Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_get_lossyScale(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_get_worldToLocalMatrix(out Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_get_localToWorldMatrix(out Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_RotateAroundInternal(Transform self, ref Vector3 axis, float angle);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_RotateAround(Transform self, ref Vector3 axis, float angle);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_RotateAroundLocal(Transform self, ref Vector3 axis, float angle);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_LookAt(Transform self, ref Vector3 worldPosition, ref Vector3 worldUp);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_TransformDirection(Transform self, ref Vector3 direction, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_InverseTransformDirection(Transform self, ref Vector3 direction, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_TransformVector(Transform self, ref Vector3 vector, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_InverseTransformVector(Transform self, ref Vector3 vector, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_TransformPoint(Transform self, ref Vector3 point, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_InverseTransformPoint(Transform self, ref Vector3 point, out Vector3 value);
    }
}
