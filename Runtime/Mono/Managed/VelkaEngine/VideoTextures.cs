using System.Runtime.CompilerServices;

namespace VelkaEngine
{
    // A movie asset played into a texture, with its sound in audioClip.
    public sealed class MovieTexture : Texture
    {
        private MovieTexture()
        {
        }

        public void Play()
        {
            INTERNAL_CALL_Play(this);
        }

        public void Stop()
        {
            INTERNAL_CALL_Stop(this);
        }

        public void Pause()
        {
            INTERNAL_CALL_Pause(this);
        }

        public extern AudioClip audioClip
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        // Also loops the sound of the source playing audioClip.
        public extern bool loop
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern bool isPlaying
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public extern bool isReadyToPlay
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        // Seconds; -1 when the movie does not say.
        public extern float duration
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_Play(MovieTexture self);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_Stop(MovieTexture self);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_Pause(MovieTexture self);
    }

    public partial struct WebCamDevice
    {
        public string name
        {
            get { return m_Name; }
        }

        public bool isFrontFacing
        {
            get { return (m_Flags & 1) != 0; }
        }
    }

    // The live picture of a capture device. An empty device name opens the
    // first device; sizes and rate of 0 leave them to the device.
    public sealed class WebCamTexture : Texture
    {
        public WebCamTexture(string deviceName, int requestedWidth, int requestedHeight, int requestedFPS)
        {
            Internal_CreateWebCamTexture(this, deviceName, requestedWidth, requestedHeight, requestedFPS);
        }

        public WebCamTexture(string deviceName, int requestedWidth, int requestedHeight)
        {
            Internal_CreateWebCamTexture(this, deviceName, requestedWidth, requestedHeight, 0);
        }

        public WebCamTexture(string deviceName)
        {
            Internal_CreateWebCamTexture(this, deviceName, 0, 0, 0);
        }

        public WebCamTexture(int requestedWidth, int requestedHeight, int requestedFPS)
        {
            Internal_CreateWebCamTexture(this, "", requestedWidth, requestedHeight, requestedFPS);
        }

        public WebCamTexture(int requestedWidth, int requestedHeight)
        {
            Internal_CreateWebCamTexture(this, "", requestedWidth, requestedHeight, 0);
        }

        public WebCamTexture()
        {
            Internal_CreateWebCamTexture(this, "", 0, 0, 0);
        }

        public void Play()
        {
            INTERNAL_CALL_Play(this);
        }

        public void Pause()
        {
            INTERNAL_CALL_Pause(this);
        }

        public void Stop()
        {
            INTERNAL_CALL_Stop(this);
        }

        public extern bool isPlaying
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public extern string deviceName
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern float requestedFPS
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern int requestedWidth
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern int requestedHeight
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public static extern WebCamDevice[] devices
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        // Reads need a playing texture; otherwise they log and answer zeros.
        public Color GetPixel(int x, int y)
        {
            Color color;
            GetPixel(this, x, y, out color);
            return color;
        }

        public Color[] GetPixels()
        {
            return GetPixels(0, 0, width, height);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Color[] GetPixels(int x, int y, int blockWidth, int blockHeight);

        public Color32[] GetPixels32()
        {
            return GetPixels32(null);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Color32[] GetPixels32(Color32[] colors);

        public extern int videoRotationAngle
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public extern bool videoVerticallyMirrored
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public extern bool didUpdateThisFrame
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void Internal_CreateWebCamTexture(WebCamTexture self, string scriptingDevice, int requestedWidth,
                                                                int requestedHeight, float requestedFPS);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void GetPixel(WebCamTexture self, int x, int y, out Color color);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_Play(WebCamTexture self);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_Pause(WebCamTexture self);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_Stop(WebCamTexture self);
    }
}
