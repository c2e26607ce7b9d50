using System.Runtime.CompilerServices;

namespace VelkaEngine
{
    public enum AudioSpeakerMode
    {
        Raw = 0,
        Mono = 1,
        Stereo = 2,
        Quad = 3,
        Surround = 4,
        Mode5point1 = 5,
        Mode7point1 = 6,
        Prologic = 7,
    }

    // The sound system's configuration, five 32-bit values in the engine's order.
    public struct AudioConfiguration
    {
        public AudioSpeakerMode speakerMode;
        public int dspBufferSize;
        public int sampleRate;
        public int numRealVoices;
        public int numVirtualVoices;
    }

    // The sound system's clock and configuration. Without a running sound
    // system the clock reads 0 and the configuration is all zeros.
    public sealed class AudioSettings
    {
        public delegate void AudioConfigurationChangeHandler(bool deviceWasChanged);

        // Raised after the sound system restarted or the default device changed.
        public static event AudioConfigurationChangeHandler OnAudioConfigurationChanged;

        // The speaker mode the output device offers.
        public static extern AudioSpeakerMode driverCapabilities
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        // Setting it is deprecated: the configuration with that mode, then a reset.
        public static extern AudioSpeakerMode speakerMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        // Seconds of mixed output, the time spent paused left out.
        public static extern double dspTime
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public static extern int outputSampleRate
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void GetDSPBufferSize(out int bufferLength, out int numBuffers);

        // Deprecated: the configuration with that buffer length, then a reset.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetDSPBufferSize(int bufferLength, int numBuffers);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern AudioConfiguration GetConfiguration();

        // Restarts the sound system with the configuration; false when it could not.
        public static bool Reset(AudioConfiguration config)
        {
            return INTERNAL_CALL_Reset(ref config);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern bool INTERNAL_CALL_Reset(ref AudioConfiguration config);

        // Called by the engine.
        internal static void InvokeOnAudioConfigurationChanged(bool deviceWasChanged)
        {
            if (OnAudioConfigurationChanged != null)
                OnAudioConfigurationChanged(deviceWasChanged);
        }
    }
}
