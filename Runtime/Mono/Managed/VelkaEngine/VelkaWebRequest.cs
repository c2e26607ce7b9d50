using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace VelkaEngine.Experimental.Networking
{
    // An HTTP request built by a script: set while new, sent once with Send
    // (yield the operation to wait for it), read once done. m_Ptr holds the
    // engine's request; Dispose (or the collector) aborts and releases it.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class VelkaWebRequest : IDisposable
    {
        internal IntPtr m_Ptr;

        public const string kHttpVerbGET = "GET";
        public const string kHttpVerbHEAD = "HEAD";
        public const string kHttpVerbPOST = "POST";
        public const string kHttpVerbPUT = "PUT";

        public VelkaWebRequest()
        {
            InternalCreate();
        }

        public VelkaWebRequest(string url) : this()
        {
            this.url = url;
        }

        public VelkaWebRequest(string url, string method) : this(url)
        {
            this.method = method;
        }

        public VelkaWebRequest(string url, string method, DownloadHandler downloadHandler, UploadHandler uploadHandler) : this(url, method)
        {
            this.downloadHandler = downloadHandler;
            this.uploadHandler = uploadHandler;
        }

        ~VelkaWebRequest()
        {
            InternalDestroy();
        }

        public void Dispose()
        {
            InternalDestroy();
            GC.SuppressFinalize(this);
        }

        public AsyncOperation Send()
        {
            return InternalBegin();
        }

        public void Abort()
        {
            InternalAbort();
        }

        public string method
        {
            get
            {
                switch (InternalGetMethod())
                {
                    case 0: return kHttpVerbGET;
                    case 1: return kHttpVerbPOST;
                    case 2: return kHttpVerbPUT;
                    case 3: return kHttpVerbHEAD;
                    default: return InternalGetCustomMethod();
                }
            }
            set
            {
                switch (value)
                {
                    case kHttpVerbGET: InternalSetMethod(0); break;
                    case kHttpVerbPOST: InternalSetMethod(1); break;
                    case kHttpVerbPUT: InternalSetMethod(2); break;
                    case kHttpVerbHEAD: InternalSetMethod(3); break;
                    default: InternalSetCustomMethod(value); break;
                }
            }
        }

        public string url
        {
            get { return InternalGetUrl(); }
            set { InternalSetUrl(value); }
        }

        // The numbered error of a failed request, 0 otherwise.
        public int errorCode
        {
            get { return InternalGetError(); }
        }

        public void SetRequestHeader(string name, string value)
        {
            InternalSetRequestHeader(name, value);
        }

        public string[] GetResponseHeaderKeys()
        {
            return InternalGetResponseHeaderKeys();
        }

        [MethodImpl(MethodImplOptions.InternalCall)] private extern void InternalCreate();
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void InternalDestroy();
        [MethodImpl(MethodImplOptions.InternalCall)] private extern AsyncOperation InternalBegin();
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void InternalAbort();
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void InternalSetMethod(int method);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void InternalSetCustomMethod(string method);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern int InternalGetMethod();
        [MethodImpl(MethodImplOptions.InternalCall)] private extern string InternalGetCustomMethod();
        [MethodImpl(MethodImplOptions.InternalCall)] private extern int InternalGetError();
        [MethodImpl(MethodImplOptions.InternalCall)] private extern string InternalGetUrl();
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void InternalSetUrl(string url);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void InternalSetRequestHeader(string name, string value);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern string[] InternalGetResponseHeaderKeys();

        [MethodImpl(MethodImplOptions.InternalCall)] public extern string GetRequestHeader(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern string GetResponseHeader(string name);

        public extern string error { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool useHttpContinue
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern long responseCode { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float uploadProgress { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isModifiable { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isDone { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isError { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float downloadProgress { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern ulong uploadedBytes { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern ulong downloadedBytes { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int redirectLimit
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool chunkedTransfer
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern UploadHandler uploadHandler
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern DownloadHandler downloadHandler
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }

    // The body of a request. m_Ptr holds the engine's handler.
    [StructLayout(LayoutKind.Sequential)]
    public class UploadHandler : IDisposable
    {
        internal IntPtr m_Ptr;

        internal UploadHandler()
        {
        }

        ~UploadHandler()
        {
            InternalDestroy();
        }

        public void Dispose()
        {
            InternalDestroy();
            GC.SuppressFinalize(this);
        }

        public byte[] data
        {
            get { return GetData(); }
        }

        public string contentType
        {
            get { return GetContentType(); }
            set { SetContentType(value); }
        }

        public float progress
        {
            get { return GetProgress(); }
        }

        internal virtual byte[] GetData() { return null; }
        internal virtual string GetContentType() { return "text/plain"; }
        internal virtual void SetContentType(string newContentType) { }
        internal virtual float GetProgress() { return 0.5f; }

        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void InternalCreateRaw(byte[] data);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void InternalDestroy();
    }

    // A copy of a byte array as the body.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class UploadHandlerRaw : UploadHandler
    {
        public UploadHandlerRaw(byte[] data)
        {
            InternalCreateRaw(data);
        }

        internal override byte[] GetData() { return InternalGetData(); }
        internal override string GetContentType() { return InternalGetContentType(); }
        internal override void SetContentType(string newContentType) { InternalSetContentType(newContentType); }
        internal override float GetProgress() { return InternalGetProgress(); }

        [MethodImpl(MethodImplOptions.InternalCall)] private extern string InternalGetContentType();
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void InternalSetContentType(string newContentType);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern byte[] InternalGetData();
        [MethodImpl(MethodImplOptions.InternalCall)] private extern float InternalGetProgress();
    }

    // Where the response goes. m_Ptr holds the engine's handler.
    [StructLayout(LayoutKind.Sequential)]
    public class DownloadHandler : IDisposable
    {
        internal IntPtr m_Ptr;

        internal DownloadHandler()
        {
        }

        ~DownloadHandler()
        {
            InternalDestroy();
        }

        public void Dispose()
        {
            InternalDestroy();
            GC.SuppressFinalize(this);
        }

        public byte[] data
        {
            get { return GetData(); }
        }

        public string text
        {
            get { return GetText(); }
        }

        protected virtual byte[] GetData() { return null; }
        protected virtual string GetText() { return null; }

        // A script handler's overrides receive the body on the main thread:
        // false from ReceiveData stops the download.
        protected virtual bool ReceiveData(byte[] data, int dataLength) { return true; }
        protected virtual void ReceiveContentLength(int contentLength) { }
        protected virtual void CompleteContent() { }
        protected virtual float GetProgress() { return 0.0f; }

        public extern bool isDone { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void InternalCreateString();
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void InternalCreateScript();
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void InternalCreateWebStream(string url, uint crc);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_InternalCreateWebStream(DownloadHandler self, string url, ref Hash128 hash, uint crc);

        internal void InternalCreateWebStream(string url, Hash128 hash, uint crc)
        {
            INTERNAL_CALL_InternalCreateWebStream(this, url, ref hash, crc);
        }
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void InternalCreateTexture(bool readable);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void InternalDestroy();
    }

    // Keeps the body's bytes and text.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class DownloadHandlerBuffer : DownloadHandler
    {
        public DownloadHandlerBuffer()
        {
            InternalCreateString();
        }

        protected override byte[] GetData() { return InternalGetData(); }
        protected override string GetText() { return InternalGetText(); }

        [MethodImpl(MethodImplOptions.InternalCall)] private extern byte[] InternalGetData();
        [MethodImpl(MethodImplOptions.InternalCall)] private extern string InternalGetText();
    }

    // Subclassed by scripts: the body arrives piece by piece, once a frame,
    // through the overrides of DownloadHandler. With a preallocated buffer
    // every piece comes in that array (at most its length at a time), which
    // is reused: copy what you keep before returning.
    [StructLayout(LayoutKind.Sequential)]
    public class DownloadHandlerScript : DownloadHandler
    {
        public DownloadHandlerScript()
        {
            InternalCreateScript();
        }

        public DownloadHandlerScript(byte[] preallocatedBuffer)
        {
            if (preallocatedBuffer == null || preallocatedBuffer.Length < 1)
                throw new ArgumentException("Cannot create a preallocated-buffer DownloadHandlerScript backed by a null or zero-length array");
            InternalCreateScript();
            InternalSetPreallocatedBuffer(preallocatedBuffer);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] private extern void InternalSetPreallocatedBuffer(byte[] buffer);
    }

    // Streams an asset bundle as it downloads; with a version, a bundle the
    // cache holds is loaded from there without a transfer, and a download
    // fills the cache.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class DownloadHandlerAssetBundle : DownloadHandler
    {
        public DownloadHandlerAssetBundle(string url, uint crc)
        {
            InternalCreateWebStream(url, crc);
        }

        public DownloadHandlerAssetBundle(string url, uint version, uint crc)
        {
            InternalCreateWebStream(url, new Hash128(0, 0, 0, version), crc);
        }

        public DownloadHandlerAssetBundle(string url, Hash128 hash, uint crc)
        {
            InternalCreateWebStream(url, hash, crc);
        }

        public extern AssetBundle assetBundle { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    }

    // Keeps the body and decodes it as a PNG or JPEG image once done.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class DownloadHandlerTexture : DownloadHandler
    {
        public DownloadHandlerTexture() : this(true)
        {
        }

        public DownloadHandlerTexture(bool readable)
        {
            InternalCreateTexture(readable);
        }

        public Texture2D texture
        {
            get { return InternalGetTexture(); }
        }

        protected override byte[] GetData() { return InternalGetData(); }

        [MethodImpl(MethodImplOptions.InternalCall)] private extern Texture2D InternalGetTexture();
        [MethodImpl(MethodImplOptions.InternalCall)] private extern byte[] InternalGetData();
    }
}
