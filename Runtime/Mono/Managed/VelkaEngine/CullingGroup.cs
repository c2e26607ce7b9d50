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
    internal enum CullingQueryOptions { Normal = 0, IgnoreVisibility = 1, IgnoreDistance = 2 }

    // The native group is the first field: the layout is kept as declared.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class CullingGroup : IDisposable
    {
        // The native group's first bytes: its state per sphere (bit 7
        // visible, bits 0-6 the band) and the sphere count.
        [StructLayout(LayoutKind.Sequential)]
        private unsafe struct StateView
        {
            public byte* states;
            public int count;
        }

        private const int kVisibleBit = 1 << 7;
        private const int kBandMask = (1 << 7) - 1;

        internal IntPtr m_Ptr;
        private StateChanged m_OnStateChanged;

        public delegate void StateChanged(CullingGroupEvent sphere);

        public CullingGroup()
        {
            Init(this);
        }

        // A group never disposed is handed to the main thread for release.
        ~CullingGroup()
        {
            if (m_Ptr != IntPtr.Zero)
                FinalizerFailure();
        }

        public StateChanged onStateChanged
        {
            get { return m_OnStateChanged; }
            set { m_OnStateChanged = value; }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Dispose();

        public extern bool enabled { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern Camera targetCamera { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetBoundingSpheres(BoundingSphere[] array);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetBoundingSphereCount(int count);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void EraseSwapBack(int index);

        public int QueryIndices(bool visible, int[] result, int firstIndex)
        {
            return QueryIndices(visible, 0, CullingQueryOptions.IgnoreDistance, result, firstIndex);
        }

        public int QueryIndices(int distanceIndex, int[] result, int firstIndex)
        {
            return QueryIndices(false, distanceIndex, CullingQueryOptions.IgnoreVisibility, result, firstIndex);
        }

        public int QueryIndices(bool visible, int distanceIndex, int[] result, int firstIndex)
        {
            return QueryIndices(visible, distanceIndex, CullingQueryOptions.Normal, result, firstIndex);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern int QueryIndices(bool visible, int distanceIndex, CullingQueryOptions options, int[] result, int firstIndex);
        // The native IsVisible and GetDistance, taking the group as their
        // first argument as an instance call does; declared ahead of the
        // managed ones, so they are the first methods of their names.
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern bool IsVisible(CullingGroup self, int index);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern int GetDistance(CullingGroup self, int index);

        // A valid index of a live group reads its state byte in place; the
        // native call answers everything else with its own errors.
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public bool IsVisible(int index)
        {
            unsafe
            {
                StateView* view = (StateView*)m_Ptr;
                if (view != null && (uint)index < (uint)view->count)
                    return (view->states[index] & kVisibleBit) != 0;
            }
            return IsVisible(this, index);
        }

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public int GetDistance(int index)
        {
            unsafe
            {
                StateView* view = (StateView*)m_Ptr;
                if (view != null && (uint)index < (uint)view->count)
                    return view->states[index] & kBandMask;
            }
            return GetDistance(this, index);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetBoundingDistances(float[] distances);

        public void SetDistanceReferencePoint(Vector3 point)
        {
            INTERNAL_CALL_SetDistanceReferencePoint(this, ref point);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_SetDistanceReferencePoint(CullingGroup self, ref Vector3 point);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetDistanceReferencePoint(Transform transform);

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
        private static extern void Init(CullingGroup self);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void FinalizerFailure();
    }
}
