using System;
using System.Runtime.InteropServices;

namespace VelkaEngine
{
    // The managed wrapper of an engine object. The engine finds both fields by
    // name and writes them; the pointer is cleared when the native object goes.
    [StructLayout(LayoutKind.Sequential)]
    public class Object
    {
        private int m_InstanceID;
        private IntPtr m_CachedPtr;

        public int GetInstanceID()
        {
            return m_InstanceID;
        }

        // Whether the native object is still there.
        public static implicit operator bool(Object exists)
        {
            return !ReferenceEquals(exists, null) && exists.m_CachedPtr != IntPtr.Zero;
        }
    }
}
