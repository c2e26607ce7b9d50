using System;
using System.Collections.Generic;
using VelkaEngine;
using VelkaEngine.Experimental.Networking;

namespace VelkaTests
{
    // Web-request calls that need no transfer: each answers one line per
    // step, an exception as its type and message.
    public static class WebRequestProbe
    {
        static string Try(Func<object> step)
        {
            try
            {
                object value = step();
                return value == null ? "<null>" : value.ToString();
            }
            catch (Exception e)
            {
                return e.GetType().Name + ": " + e.Message;
            }
        }

        static string Try(Action step)
        {
            return Try(() => { step(); return "ok"; });
        }

        static VelkaWebRequest s_Bundle;

        // A bundle request through DownloadHandlerAssetBundle, cached when a
        // version is given; the test pumps until BundleDone.
        public static string StartBundle(string url, string version)
        {
            DownloadHandlerAssetBundle handler = version == "" ? new DownloadHandlerAssetBundle(url, 0)
                                                               : new DownloadHandlerAssetBundle(url, uint.Parse(version), 0);
            s_Bundle = new VelkaWebRequest(url);
            s_Bundle.downloadHandler = handler;
            s_Bundle.Send();
            return "started";
        }

        public static string BundleDone()
        {
            return s_Bundle.isDone.ToString();
        }

        // The bundle's asset names, the code and the error; then the bundle is
        // unloaded and the request and its handler disposed.
        public static string BundleResult()
        {
            DownloadHandlerAssetBundle handler = (DownloadHandlerAssetBundle)s_Bundle.downloadHandler;
            AssetBundle bundle = handler.assetBundle;
            string text = (bundle == null ? "no bundle" : string.Join(",", bundle.GetAllAssetNames())) + " code=" + s_Bundle.responseCode
                + " error=" + (s_Bundle.error ?? "<null>");
            if (bundle != null)
                bundle.Unload(true);
            s_Bundle.Dispose();
            handler.Dispose();
            text += " " + Try(() => handler.assetBundle);
            return text;
        }

        public static string Settings()
        {
            List<string> lines = new List<string>();
            VelkaWebRequest request = new VelkaWebRequest("http://localhost/", "PATCH");
            lines.Add("method=" + request.method + " limit=" + request.redirectLimit + " chunked=" + request.chunkedTransfer
                + " continue=" + request.useHttpContinue);
            lines.Add(Try(() => request.SetRequestHeader("Host", "example.org")));
            lines.Add(Try(() => request.SetRequestHeader("Bad Name", "x")));
            lines.Add(Try(() => request.SetRequestHeader("X-Bad", "a\u0001b")));
            lines.Add(Try(() => request.SetRequestHeader("X-Mine", "one")));
            lines.Add(Try(() => request.SetRequestHeader("x-mine", "two")));
            lines.Add("header=" + request.GetRequestHeader("X-MINE") + " absent=" + (request.GetRequestHeader("X-None") ?? "<null>"));
            lines.Add(Try(() => { request.redirectLimit = 129; }));
            lines.Add(Try(() => { request.redirectLimit = -1; }));
            lines.Add(Try(() => { request.redirectLimit = 128; }));
            lines.Add("limit=" + request.redirectLimit);
            request.method = "HEAD";
            lines.Add("method=" + request.method);
            lines.Add("code=" + request.responseCode + " upload=" + request.uploadProgress + " keys=" + (request.GetResponseHeaderKeys() == null)
                + " error=" + (request.error ?? "<null>") + " handler=" + (request.uploadHandler == null));
            request.Dispose();
            lines.Add(Try(() => request.url));
            lines.Add(Try(() => request.Send()));
            lines.Add(Try(() => request.Dispose()));
            return string.Join("\n", lines.ToArray());
        }

        // Every change after Send is refused with its own message and leaves
        // the value as it was.
        public static string ChangesAfterSend(string url)
        {
            List<string> lines = new List<string>();
            VelkaWebRequest request = new VelkaWebRequest(url, "PUT");
            DownloadHandlerBuffer buffer = new DownloadHandlerBuffer();
            request.downloadHandler = buffer;
            request.SetRequestHeader("X-Kept", "before");
            request.Send();
            lines.Add(Try(() => request.url = "http://elsewhere.invalid/"));
            lines.Add(Try(() => request.method = "POST"));
            lines.Add(Try(() => request.method = "PATCH"));
            lines.Add(Try(() => request.SetRequestHeader("X-Kept", "after")));
            lines.Add(Try(() => { request.uploadHandler = null; }));
            lines.Add(Try(() => { request.downloadHandler = null; }));
            lines.Add(Try(() => { request.redirectLimit = 3; }));
            lines.Add(Try(() => { request.chunkedTransfer = false; }));
            lines.Add(Try(() => { request.useHttpContinue = false; }));
            lines.Add(Try(() => request.Send()));
            lines.Add("kept url=" + (request.url == url) + " method=" + request.method + " header=" + request.GetRequestHeader("X-Kept")
                + " handler=" + ReferenceEquals(request.downloadHandler, buffer) + " limit=" + request.redirectLimit + " chunked="
                + request.chunkedTransfer + " continue=" + request.useHttpContinue);
            request.Dispose();
            buffer.Dispose();
            return string.Join("\n", lines.ToArray());
        }

        public static string Collect()
        {
            GC.Collect();
            GC.WaitForPendingFinalizers();
            GC.Collect();
            return "collected";
        }

        // A request made while the module is down has no engine side.
        public static string Unset()
        {
            VelkaWebRequest request = new VelkaWebRequest();
            string line = Try(() => request.url) + "\n" + Try(() => request.Dispose());
            return line;
        }

        public static string Handlers()
        {
            List<string> lines = new List<string>();
            lines.Add(Try(() => new UploadHandlerRaw(new byte[0])));
            UploadHandlerRaw raw = new UploadHandlerRaw(new byte[] { 1, 2, 3 });
            raw.contentType = "application/x-probe";
            lines.Add("raw=" + raw.data.Length + " type=" + raw.contentType + " progress=" + raw.progress);
            UploadHandlerRaw none = new UploadHandlerRaw(null);
            lines.Add("none=" + none.data.Length + " progress=" + none.progress);
            DownloadHandlerTexture texture = new DownloadHandlerTexture();
            lines.Add(Try(() => texture.texture));
            lines.Add("texture data=" + texture.data.Length + " done=" + texture.isDone);

            VelkaWebRequest request = new VelkaWebRequest();
            request.uploadHandler = raw;
            request.downloadHandler = texture;
            lines.Add("same=" + ReferenceEquals(request.uploadHandler, raw) + " " + ReferenceEquals(request.downloadHandler, texture));
            request.uploadHandler = null;
            lines.Add("cleared=" + (request.uploadHandler == null));

            raw.Dispose();
            texture.Dispose();
            lines.Add(Try(() => raw.data));
            lines.Add(Try(() => texture.texture));
            lines.Add(Try(() => texture.isDone));
            lines.Add(Try(() => raw.Dispose()));
            // A disposed handler set on a request counts as none.
            request.uploadHandler = raw;
            lines.Add("disposed set=" + (request.uploadHandler == null));
            request.Dispose();
            none.Dispose();
            return string.Join("\n", lines.ToArray());
        }
    }
}
