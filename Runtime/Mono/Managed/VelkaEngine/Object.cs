using System;
using System.Runtime.CompilerServices;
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

        public string name
        {
            get { return GetName(this); }
            set { SetName(this, value); }
        }

        // Whether the native object is still there.
        public static implicit operator bool(Object exists)
        {
            return !ReferenceEquals(exists, null) && exists.m_CachedPtr != IntPtr.Zero;
        }

        public static void Destroy(Object obj, float t)
        {
            if (!ReferenceEquals(obj, null))
                Internal_Destroy(obj.m_InstanceID, t);
        }

        public static void Destroy(Object obj)
        {
            Destroy(obj, 0.0f);
        }

        public static void DestroyImmediate(Object obj, bool allowDestroyingAssets)
        {
            Internal_DestroyImmediate(obj, allowDestroyingAssets);
        }

        public static void DestroyImmediate(Object obj)
        {
            Internal_DestroyImmediate(obj, false);
        }

        public static Object[] FindObjectsOfType(Type type)
        {
            return FindObjectsOfTypeInternal(type, 1);
        }

        public static T[] FindObjectsOfType<T>() where T : Object
        {
            return (T[])FindObjectsOfTypeInternal(typeof(T), 1);
        }

        public static Object[] FindObjectsOfTypeIncludingAssets(Type type)
        {
            return FindObjectsOfTypeInternal(type, 0);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern string GetName(Object obj);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void SetName(Object obj, string name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void Internal_Destroy(int instanceID, float t);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void Internal_DestroyImmediate(Object obj, bool allowDestroyingAssets);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern Object[] FindObjectsOfTypeInternal(Type type, int mode);
    }

    public static partial class Resources
    {
        public static Object[] FindObjectsOfTypeAll(Type type)
        {
            return Object.FindObjectsOfTypeInternal(type, 2);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void UnloadAsset(Object assetToUnload);
    }
}
