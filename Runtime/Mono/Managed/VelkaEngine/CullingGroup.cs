using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace VelkaEngine
{
    [StructLayout(LayoutKind.Sequential)]
    public struct BoundingSphere
    {
        public Vector3 position;
        public float radius;

        public BoundingSphere(Vector3 pos, float rad)
        {
            position = pos;
            radius = rad;
        }
    }

    // The engine's event record, byte for byte (8 bytes).
    [StructLayout(LayoutKind.Sequential)]
    public struct CullingGroupEvent
    {
        private const byte kIsVisibleMask = 1 << 7;
        private const byte kDistanceMask = (1 << 7) - 1;

        private int m_Index;
        private byte m_PrevState;
        private byte m_ThisState;
        private byte m_Filler0;
        private byte m_Filler1;

        public int index { get { return m_Index; } }
        public bool isVisible { get { return (m_ThisState & kIsVisibleMask) != 0; } }
        public bool wasVisible { get { return (m_PrevState & kIsVisibleMask) != 0; } }
        public bool hasBecomeVisible { get { return isVisible && !wasVisible; } }
        public bool hasBecomeInvisible { get { return !isVisible && wasVisible; } }
        public int currentDistance { get { return m_ThisState & kDistanceMask; } }
        public int previousDistance { get { return m_PrevState & kDistanceMask; } }
    }

    // Visibility and distance bands of the script's own spheres, culled
    // with the target camera. Owns a native group until Dispose.
    public sealed class CullingGroup : IDisposable
    {
        internal IntPtr m_Ptr;
        private StateChanged m_OnStateChanged;

        public delegate void StateChanged(CullingGroupEvent sphere);

        public CullingGroup()
        {
            m_Ptr = Init(this);
        }

        ~CullingGroup()
        {
            if (m_Ptr != IntPtr.Zero)
                FinalizerFailure();
        }

        public void Dispose()
        {
            if (m_Ptr != IntPtr.Zero)
                DisposeInternal(m_Ptr);
            m_Ptr = IntPtr.Zero;
        }

        public StateChanged onStateChanged
        {
            get { return m_OnStateChanged; }
            set { m_OnStateChanged = value; }
        }

        public bool enabled
        {
            get { return GetEnabled(m_Ptr); }
            set { SetEnabled(m_Ptr, value); }
        }

        public Camera targetCamera
        {
            get { return GetTargetCamera(m_Ptr); }
            set { SetTargetCamera(m_Ptr, value); }
        }

        public void SetBoundingSpheres(BoundingSphere[] array) { SetBoundingSpheresInternal(m_Ptr, array); }
        public void SetBoundingSphereCount(int count) { SetBoundingSphereCountInternal(m_Ptr, count); }
        public void EraseSwapBack(int index) { EraseSwapBackInternal(m_Ptr, index); }

        public int QueryIndices(bool visible, int[] result, int firstIndex)
        {
            return QueryIndicesInternal(m_Ptr, visible, 0, 2, result, firstIndex);
        }
        public int QueryIndices(int distanceIndex, int[] result, int firstIndex)
        {
            return QueryIndicesInternal(m_Ptr, false, distanceIndex, 1, result, firstIndex);
        }
        public int QueryIndices(bool visible, int distanceIndex, int[] result, int firstIndex)
        {
            return QueryIndicesInternal(m_Ptr, visible, distanceIndex, 0, result, firstIndex);
        }

        public bool IsVisible(int index) { return IsVisibleInternal(m_Ptr, index); }
        public int GetDistance(int index) { return GetDistanceInternal(m_Ptr, index); }
        public void SetBoundingDistances(float[] distances) { SetBoundingDistancesInternal(m_Ptr, distances); }
        public void SetDistanceReferencePoint(Vector3 point) { SetDistanceReferencePointPosition(m_Ptr, ref point); }
        public void SetDistanceReferencePoint(Transform transform) { SetDistanceReferencePointTransform(m_Ptr, transform); }

        // Called by the engine with its event records.
        private static void SendEvents(CullingGroup group, IntPtr eventsPointer, int count)
        {
            StateChanged handler = group.m_OnStateChanged;
            if (handler == null)
                return;
            int size = Marshal.SizeOf(typeof(CullingGroupEvent));
            for (int i = 0; i < count; ++i)
                handler((CullingGroupEvent)Marshal.PtrToStructure(new IntPtr(eventsPointer.ToInt64() + i * size), typeof(CullingGroupEvent)));
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern IntPtr Init(CullingGroup self);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void FinalizerFailure();
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void DisposeInternal(IntPtr group);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern bool GetEnabled(IntPtr group);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void SetEnabled(IntPtr group, bool enabled);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern Camera GetTargetCamera(IntPtr group);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void SetTargetCamera(IntPtr group, Camera camera);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void SetBoundingSpheresInternal(IntPtr group, BoundingSphere[] array);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void SetBoundingSphereCountInternal(IntPtr group, int count);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void EraseSwapBackInternal(IntPtr group, int index);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern int QueryIndicesInternal(IntPtr group, bool visible, int distanceIndex, int options, int[] result, int firstIndex);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern bool IsVisibleInternal(IntPtr group, int index);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern int GetDistanceInternal(IntPtr group, int index);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void SetBoundingDistancesInternal(IntPtr group, float[] distances);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void SetDistanceReferencePointPosition(IntPtr group, ref Vector3 point);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void SetDistanceReferencePointTransform(IntPtr group, Transform transform);
    }
}
