using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Text;

namespace VelkaEngine
{
    // A download: started by the constructor, yielded in a coroutine to wait
    // for it, read through its properties, ended by Dispose (or the
    // collector). m_Ptr holds the engine's request.
    public sealed class WWW : IDisposable
    {
        internal IntPtr m_Ptr;

        public WWW(string url)
        {
            InitWWW(url, null, null);
        }

        public WWW(string url, byte[] postData)
        {
            InitWWW(url, postData, null);
        }

        public WWW(string url, byte[] postData, Dictionary<string, string> headers)
        {
            InitWWW(url, postData, FlattenHeaders(headers));
        }

        internal WWW(string url, Hash128 version, uint crc)
        {
            INTERNAL_CALL_WWW(this, url, ref version, crc);
        }

        ~WWW()
        {
            DestroyWWW(false);
        }

        public void Dispose()
        {
            DestroyWWW(true);
            GC.SuppressFinalize(this);
        }

        static string[] FlattenHeaders(Dictionary<string, string> headers)
        {
            if (headers == null)
                return null;
            string[] flat = new string[headers.Count * 2];
            int i = 0;
            foreach (KeyValuePair<string, string> header in headers)
            {
                flat[i++] = header.Key;
                flat[i++] = header.Value;
            }
            return flat;
        }

        public static WWW LoadFromCacheOrDownload(string url, int version)
        {
            return LoadFromCacheOrDownload(url, version, 0);
        }

        public static WWW LoadFromCacheOrDownload(string url, int version, uint crc)
        {
            return new WWW(url, new Hash128(0, 0, 0, (uint)version), crc);
        }

        public static WWW LoadFromCacheOrDownload(string url, Hash128 hash, uint crc = 0)
        {
            return new WWW(url, hash, crc);
        }

        // The response's header lines by name (a later line wins); the
        // status line, which has no name, under "STATUS".
        public Dictionary<string, string> responseHeaders
        {
            get
            {
                Dictionary<string, string> headers = new Dictionary<string, string>();
                foreach (string line in responseHeadersString.Split(new string[] { "\r\n", "\n" }, StringSplitOptions.RemoveEmptyEntries))
                {
                    int colon = line.IndexOf(':');
                    if (colon < 0)
                    {
                        headers["STATUS"] = line;
                        continue;
                    }
                    headers[line.Substring(0, colon).Trim().ToUpperInvariant()] = line.Substring(colon + 1).Trim();
                }
                return headers;
            }
        }

        // The bytes as UTF-8.
        public string text
        {
            get
            {
                byte[] data = bytes;
                return data == null ? null : Encoding.UTF8.GetString(data, 0, data.Length);
            }
        }

        public bool keepWaiting { get { return !isDone; } }

        public Texture2D texture { get { return GetTexture(false); } }
        public Texture2D textureNonReadable { get { return GetTexture(true); } }

        public AudioClip audioClip { get { return GetAudioClip(true); } }

        public AudioClip GetAudioClip(bool threeD)
        {
            return GetAudioClip(threeD, false);
        }

        public AudioClip GetAudioClip(bool threeD, bool stream)
        {
            return GetAudioClip(threeD, stream, AudioType.UNKNOWN);
        }

        public AudioClip GetAudioClip(bool threeD, bool stream, AudioType audioType)
        {
            return GetAudioClipInternal(threeD, stream, false, audioType);
        }

        public AudioClip GetAudioClipCompressed()
        {
            return GetAudioClipCompressed(true);
        }

        public AudioClip GetAudioClipCompressed(bool threeD)
        {
            return GetAudioClipCompressed(threeD, AudioType.UNKNOWN);
        }

        public AudioClip GetAudioClipCompressed(bool threeD, AudioType audioType)
        {
            return GetAudioClipInternal(threeD, false, true, audioType);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void DestroyWWW(bool cancel);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void InitWWW(string url, byte[] postData, string[] iHeaders);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern bool enforceWebSecurityRestrictions();
        private extern string responseHeadersString { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern byte[] bytes { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int size { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern string error { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isDone { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern string GetURL(string url);
        public extern float progress { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float uploadProgress { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int bytesDownloaded { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern string url { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern Texture2D GetTexture(bool markNonReadable);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void LoadImageIntoTexture(Texture2D tex);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern AudioClip GetAudioClipInternal(bool threeD, bool stream, bool compressed, AudioType audioType);
        public extern MovieTexture movie { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern AssetBundle assetBundle { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern ThreadPriority threadPriority
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_WWW(WWW self, string url, ref Hash128 version, uint crc);
    }

    // The bundle cache of this game.
    public sealed class Caching
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool CleanCache();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool CleanNamedCache(string name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool DeleteFromCache(string url);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int GetVersionFromCache(string url);

        public static bool IsVersionCached(string url, int version)
        {
            return IsVersionCached(url, new Hash128(0, 0, 0, (uint)version));
        }

        public static bool IsVersionCached(string url, Hash128 hash)
        {
            return INTERNAL_CALL_IsVersionCached(url, ref hash);
        }

        public static bool MarkAsUsed(string url, int version)
        {
            return MarkAsUsed(url, new Hash128(0, 0, 0, (uint)version));
        }

        public static bool MarkAsUsed(string url, Hash128 hash)
        {
            return INTERNAL_CALL_MarkAsUsed(url, ref hash);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern bool INTERNAL_CALL_IsVersionCached(string url, ref Hash128 hash);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern bool INTERNAL_CALL_MarkAsUsed(string url, ref Hash128 hash);

        public static extern CacheIndex[] index { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern long spaceFree { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern long maximumAvailableDiskSpace
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern long spaceOccupied { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern int spaceAvailable { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern int spaceUsed { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern int expirationDelay
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern bool enabled
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern bool ready { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    }

    // Writes straight to the player's log.
    internal static class VelkaLogWriter
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void WriteStringToVelkaLog(string s);
    }

    // The player's global event queue, as native plug-ins get it.
    internal static class VelkaEventQueueSystem
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern IntPtr GetGlobalEventQueue();
    }
}
