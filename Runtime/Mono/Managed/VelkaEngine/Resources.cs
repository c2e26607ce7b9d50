using System;
using System.Runtime.CompilerServices;

namespace VelkaEngine
{
    // Assets listed in the build's resource catalogue, loaded by their path
    // (letters compared in lower case) and type.
    public static partial class Resources
    {
        public static Object Load(string path)
        {
            return Load(path, typeof(Object));
        }

        public static T Load<T>(string path) where T : Object
        {
            return (T)Load(path, typeof(T));
        }

        // Everything at or under the folder path, in path order.
        public static Object[] LoadAll(string path)
        {
            return LoadAll(path, typeof(Object));
        }

        public static T[] LoadAll<T>(string path) where T : Object
        {
            Object[] found = LoadAll(path, typeof(T));
            T[] typed = new T[found.Length];
            for (int i = 0; i < found.Length; ++i)
                typed[i] = (T)found[i];
            return typed;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Object Load(string path, Type systemTypeInstance);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Object[] LoadAll(string path, Type systemTypeInstance);
    }
}
