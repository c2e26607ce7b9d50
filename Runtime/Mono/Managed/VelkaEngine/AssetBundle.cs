using System;
using System.Runtime.CompilerServices;

namespace VelkaEngine
{
    // A loaded bundle: its assets by path or name, loaded at once or through
    // a request, its names, and unloading it.
    public sealed partial class AssetBundle : Object
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern AssetBundleCreateRequest CreateFromMemory(byte[] binary);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern AssetBundle CreateFromMemoryImmediate(byte[] binary);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern AssetBundle CreateFromFile(string path);

        public extern Object mainAsset { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool Contains(string name);

        // The old loads; they find nothing.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Object Load(string name, Type type);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern AssetBundleRequest LoadAsync(string name, Type type);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Object[] LoadAll(Type type);

        public Object LoadAsset(string name)
        {
            return LoadAsset_Internal(name, typeof(Object));
        }

        public Object LoadAsset(string name, Type type)
        {
            return LoadAsset_Internal(name, type);
        }

        public T LoadAsset<T>(string name) where T : Object
        {
            return (T)LoadAsset_Internal(name, typeof(T));
        }

        public AssetBundleRequest LoadAssetAsync(string name)
        {
            return LoadAssetAsync_Internal(name, typeof(Object));
        }

        public AssetBundleRequest LoadAssetAsync(string name, Type type)
        {
            return LoadAssetAsync_Internal(name, type);
        }

        public Object[] LoadAssetWithSubAssets(string name)
        {
            return LoadAssetWithSubAssets_Internal(name, typeof(Object));
        }

        public Object[] LoadAssetWithSubAssets(string name, Type type)
        {
            return LoadAssetWithSubAssets_Internal(name, type);
        }

        public AssetBundleRequest LoadAssetWithSubAssetsAsync(string name, Type type)
        {
            return LoadAssetWithSubAssetsAsync_Internal(name, type);
        }

        // Every asset of the type: the sub-asset load of no name.
        public Object[] LoadAllAssets()
        {
            return LoadAssetWithSubAssets_Internal("", typeof(Object));
        }

        public Object[] LoadAllAssets(Type type)
        {
            return LoadAssetWithSubAssets_Internal("", type);
        }

        public AssetBundleRequest LoadAllAssetsAsync(Type type)
        {
            return LoadAssetWithSubAssetsAsync_Internal("", type);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern Object LoadAsset_Internal(string name, Type type);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern AssetBundleRequest LoadAssetAsync_Internal(string name, Type type);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern Object[] LoadAssetWithSubAssets_Internal(string name, Type type);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern AssetBundleRequest LoadAssetWithSubAssetsAsync_Internal(string name, Type type);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Unload(bool unloadAllLoadedObjects);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern string[] GetAllAssetNames();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern string[] GetAllScenePaths();
    }
}
