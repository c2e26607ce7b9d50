using System;
using System.Collections.Generic;
using System.Reflection;
using System.Runtime.Serialization;
using VelkaEngine;

namespace VelkaTests
{
    // Downloads driven from a script: Start begins one, Done polls it, the
    // other calls answer what the script reads of it.
    public static class WWWProbe
    {
        static WWW s_Request;

        public static string Start(string url)
        {
            s_Request = new WWW(url);
            return "started";
        }

        // Headers through the native pair rule: name, value, ... with an odd tail.
        public static string StartWithHeaderPairs(string url, string flat)
        {
            s_Request = (WWW)FormatterServices.GetUninitializedObject(typeof(WWW));
            MethodInfo init = typeof(WWW).GetMethod("InitWWW", BindingFlags.NonPublic | BindingFlags.Instance);
            init.Invoke(s_Request, new object[] { url, null, flat.Split('|') });
            return "started";
        }

        public static string StartCached(string url, string version)
        {
            s_Request = WWW.LoadFromCacheOrDownload(url, int.Parse(version));
            return "started";
        }

        // The cache-served request's bundle names; then the bundle is unloaded
        // and the request disposed.
        public static string CachedBundle()
        {
            AssetBundle bundle = s_Request.assetBundle;
            string text = bundle == null ? "no bundle" : string.Join(",", bundle.GetAllAssetNames());
            text += " error=" + (s_Request.error == null ? "<null>" : s_Request.error);
            if (bundle != null)
                bundle.Unload(true);
            s_Request.Dispose();
            return text;
        }

        public static string CacheState(string url, string version)
        {
            return "occupied=" + (Caching.spaceOccupied > 0 ? "some" : "none") + " cached=" + Caching.IsVersionCached(url, int.Parse(version))
                + " ready=" + Caching.ready;
        }

        public static string Done()
        {
            return s_Request.isDone.ToString();
        }

        static string Lines(IEnumerable<string> lines)
        {
            return string.Join("\n", new List<string>(lines).ToArray());
        }

        static string Header(string name)
        {
            string value;
            return s_Request.responseHeaders.TryGetValue(name, out value) ? value : "<none>";
        }

        public static string Read()
        {
            byte[] bytes = s_Request.bytes;
            return Lines(new string[] {
                "text=" + s_Request.text,
                "bytes=" + bytes.Length,
                "size=" + s_Request.size,
                "bytesDownloaded=" + s_Request.bytesDownloaded,
                "status=" + Header("STATUS"),
                "type=" + Header("CONTENT-TYPE"),
                "error=" + (s_Request.error == null ? "<null>" : s_Request.error),
                "progress=" + s_Request.progress,
                "isDone=" + s_Request.isDone,
                "url=" + s_Request.url,
            });
        }

        // Every accessor once the request is disposed, then a second disposal.
        public static string ReadDisposed()
        {
            s_Request.Dispose();
            List<string> lines = new List<string>();
            Func<object>[] reads = {
                () => s_Request.bytes, () => s_Request.text, () => s_Request.error, () => s_Request.isDone,
                () => s_Request.progress, () => s_Request.size, () => s_Request.url, () => s_Request.assetBundle,
                () => s_Request.responseHeaders,
            };
            foreach (Func<object> read in reads)
            {
                try
                {
                    read();
                    lines.Add("no exception");
                }
                catch (Exception e)
                {
                    lines.Add(e.GetType().Name + ": " + e.Message);
                }
            }
            s_Request.Dispose();
            lines.Add("disposed twice");
            return Lines(lines);
        }

        static string Pixel(Texture2D t, int x, int y)
        {
            Color c = t.GetPixel(x, y);
            return (int)Math.Round(c.r * 255) + "," + (int)Math.Round(c.g * 255) + "," + (int)Math.Round(c.b * 255);
        }

        // The downloaded picture as a new texture and loaded into one the
        // script made: their sizes and the corner pixels.
        public static string Textures()
        {
            Texture2D first = s_Request.texture;
            Texture2D second = s_Request.texture;
            Texture2D own = new Texture2D(2, 2);
            s_Request.LoadImageIntoTexture(own);
            return Lines(new string[] {
                "texture=" + first.width + "x" + first.height + " " + Pixel(first, 0, 0) + " " + Pixel(first, 2, 1),
                "new each time=" + (first != second && first.GetInstanceID() != second.GetInstanceID()),
                "loaded=" + own.width + "x" + own.height + " " + Pixel(own, 0, 0) + " " + Pixel(own, 2, 1),
            });
        }

        // Before the end: a texture still comes back, the image does not.
        public static string TexturesBeforeTheEnd()
        {
            Texture2D t = s_Request.texture;
            Texture2D own = new Texture2D(2, 2);
            s_Request.LoadImageIntoTexture(own);
            return "texture=" + (t != null) + " " + t.width + "x" + t.height + " loaded=" + own.width + "x" + own.height;
        }

        // The downloaded sound as a clip.
        public static string Clip()
        {
            AudioClip clip = s_Request.GetAudioClip(false, false, AudioType.WAV);
            return clip == null ? "null" : clip.channels + "|" + clip.frequency + "|" + clip.samples + "|" + clip.length.ToString("0.000");
        }

        // Without the audio module: no clip and no movie, even from a
        // disposed request.
        public static string ClipAndMovie()
        {
            string seen = "clip=" + (s_Request.GetAudioClip(false, false, AudioType.WAV) == null ? "null" : "some")
                + " compressed=" + (s_Request.GetAudioClipCompressed() == null ? "null" : "some")
                + " movie=" + (s_Request.movie == null ? "null" : "some");
            s_Request.Dispose();
            return seen + " disposed clip=" + (s_Request.audioClip == null ? "null" : "some")
                + " movie=" + (s_Request.movie == null ? "null" : "some");
        }

        public static string Dispose()
        {
            s_Request.Dispose();
            return "disposed";
        }

        public static string GetURL(string url)
        {
            MethodInfo get = typeof(WWW).GetMethod("GetURL", BindingFlags.NonPublic | BindingFlags.Static);
            return (string)get.Invoke(null, new object[] { url });
        }

        public static string Hash(string text)
        {
            return Hash128.Parse(text).ToString();
        }

        public static string ExpirationDelay(string seconds)
        {
            Caching.expirationDelay = int.Parse(seconds);
            return Caching.expirationDelay.ToString();
        }
    }
}
