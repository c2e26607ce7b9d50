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
            Object found;
            return TryLoadLoaded(path, typeof(Object), out found) ? found : Load(path, typeof(Object));
        }

        public static T Load<T>(string path) where T : Object
        {
            Object found;
            return (T)(TryLoadLoaded(path, typeof(T), out found) ? found : Load(path, typeof(T)));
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

        public static ResourceRequest LoadAsync(string path)
        {
            return LoadAsync(path, typeof(Object));
        }

        public static ResourceRequest LoadAsync<T>(string path) where T : Object
        {
            return LoadAsync(path, typeof(T));
        }

        public static T GetBuiltinResource<T>(string path) where T : Object
        {
            return (T)GetBuiltinResource(typeof(T), path);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Object Load(string path, Type systemTypeInstance);
        // Load's answer when it needs no loading (everything at the path
        // loaded, without dependencies, and wrapped); false sends the caller
        // to Load.
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern bool TryLoadLoaded(string path, Type systemTypeInstance, out Object found);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern ResourceRequest LoadAsync(string path, Type type);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Object GetBuiltinResource(Type type, string path);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern AsyncOperation UnloadUnusedAssets();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Object[] LoadAll(string path, Type systemTypeInstance);
    }

    // A load by path on the loading thread; the asset is looked up by the
    // request's path and type once it is done.
    public sealed partial class ResourceRequest : AsyncOperation
    {
        internal string m_Path;
        internal Type m_Type;

        public Object asset
        {
            get { return Resources.Load(m_Path, m_Type); }
        }
    }

    public partial class TextAsset : Object
    {
        public extern string text { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern byte[] bytes { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public override string ToString()
        {
            return text;
        }
    }
}
