using System;
using System.Collections;
using System.Runtime.CompilerServices;

namespace VelkaEngine
{
    public enum Space
    {
        World = 0,
        Self = 1
    }

    // A transform's place in the world and in the hierarchy. Enumerating a
    // transform gives its children in order.
    public partial class Transform : IEnumerable
    {
        public Vector3 position
        {
            get { Vector3 value; INTERNAL_get_position(this, out value); return value; }
            set { INTERNAL_set_position(this, ref value); }
        }

        // Relative to the parent; the setters keep the children's local values.
        public Vector3 localPosition
        {
            get { Vector3 value; INTERNAL_get_localPosition(this, out value); return value; }
            set { INTERNAL_set_localPosition(this, ref value); }
        }

        // In degrees, about z, then x, then y.
        public Vector3 localEulerAngles
        {
            get { Vector3 value; INTERNAL_get_localEulerAngles(this, out value); return value; }
            set { INTERNAL_set_localEulerAngles(this, ref value); }
        }

        public Quaternion rotation
        {
            get { Quaternion value; INTERNAL_get_rotation(this, out value); return value; }
            set { INTERNAL_set_rotation(this, ref value); }
        }

        public Quaternion localRotation
        {
            get { Quaternion value; INTERNAL_get_localRotation(this, out value); return value; }
            set { INTERNAL_set_localRotation(this, ref value); }
        }

        public Vector3 localScale
        {
            get { Vector3 value; INTERNAL_get_localScale(this, out value); return value; }
            set { INTERNAL_set_localScale(this, ref value); }
        }

        // Along the transform's own axes unless relativeTo is World.
        public void Translate(Vector3 translation) { INTERNAL_Translate(this, ref translation, (int)Space.Self); }
        public void Translate(Vector3 translation, Space relativeTo) { INTERNAL_Translate(this, ref translation, (int)relativeTo); }
        public void Translate(float x, float y, float z) { Translate(x, y, z, Space.Self); }
        public void Translate(float x, float y, float z, Space relativeTo)
        {
            Vector3 translation;
            translation.x = x;
            translation.y = y;
            translation.z = z;
            INTERNAL_Translate(this, ref translation, (int)relativeTo);
        }

        // Setting keeps the world placement.
        public Transform parent
        {
            get { return GetParent(this); }
            set { SetParent(this, value); }
        }

        public int childCount
        {
            get { return GetChildCount(this); }
        }

        public Transform GetChild(int index) { return GetChild(this, index); }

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
        private static extern void INTERNAL_get_position(Transform self, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_set_position(Transform self, ref Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_get_localPosition(Transform self, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_set_localPosition(Transform self, ref Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_get_localEulerAngles(Transform self, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_set_localEulerAngles(Transform self, ref Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_get_rotation(Transform self, out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_set_rotation(Transform self, ref Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_get_localRotation(Transform self, out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_set_localRotation(Transform self, ref Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_get_localScale(Transform self, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_set_localScale(Transform self, ref Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_Translate(Transform self, ref Vector3 translation, int relativeTo);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern Transform GetParent(Transform self);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void SetParent(Transform self, Transform parent);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern int GetChildCount(Transform self);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern Transform GetChild(Transform self, int index);
    }

    // The game's clocks as the time manager keeps them.
    public static partial class Time
    {
        public static extern float deltaTime { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern float time { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern int frameCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern float fixedDeltaTime { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    }

    public sealed partial class Application
    {
        // The player quits after the current frame.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Quit();
    }
}
