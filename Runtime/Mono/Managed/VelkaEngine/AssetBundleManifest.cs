using System.Runtime.CompilerServices;

namespace VelkaEngine
{
    // The description of a set of bundles built together: their names and
    // variants, each one's content hash and dependencies.
    public sealed partial class AssetBundleManifest : Object
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern string[] GetAllAssetBundles();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern string[] GetAllAssetBundlesWithVariant();
        // An unknown name is warned about and answers the zero hash.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Hash128 GetAssetBundleHash(string assetBundleName);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern string[] GetDirectDependencies(string assetBundleName);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern string[] GetAllDependencies(string assetBundleName);
    }
}
