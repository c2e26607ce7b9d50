using System;
using System.Runtime.CompilerServices;

namespace VelkaEngine
{
    // A bundle opened from bytes on the loading thread; its bundle is there
    // once the request is done.
    public sealed partial class AssetBundleCreateRequest : AsyncOperation
    {
        public extern AssetBundle assetBundle { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        // Read when the bundle is made, so only a call before then counts.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void DisableCompatibilityChecks();
    }

    // An asset load from a bundle on the loading thread; once it is done the
    // result is the synchronous load of the same name and type, which then
    // reads nothing.
    public sealed partial class AssetBundleRequest : AsyncOperation
    {
        internal AssetBundle m_AssetBundle;
        internal string m_Path;
        internal Type m_Type;

        public Object asset
        {
            get { return m_AssetBundle != null ? m_AssetBundle.LoadAsset(m_Path, m_Type) : null; }
        }

        public Object[] allAssets
        {
            get { return m_AssetBundle != null ? m_AssetBundle.LoadAssetWithSubAssets(m_Path, m_Type) : new Object[0]; }
        }
    }
}
