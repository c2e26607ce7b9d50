using System.Runtime.CompilerServices;

namespace VelkaEngine.Audio
{
    // A mixer asset: its groups, snapshots and the parameters scripts override by name.
    public class AudioMixer : Object
    {
        internal AudioMixer() {}

        public extern AudioMixerGroup outputAudioMixerGroup
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern AudioMixerSnapshot FindSnapshot(string name);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern AudioMixerGroup[] FindMatchingGroups(string subPath);

        // Every snapshot must be one of this mixer's, with a weight each.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void TransitionToSnapshots(AudioMixerSnapshot[] snapshots, float[] weights, float timeToReach);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool SetFloat(string name, float value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool ClearFloat(string name);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool GetFloat(string name, out float value);
    }

    // A complete set of a mixer's parameter values.
    public class AudioMixerSnapshot : Object
    {
        internal AudioMixerSnapshot() {}

        public extern AudioMixer audioMixer
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void TransitionTo(float timeToReach);
    }

    // A group of a mixer, which sources and other mixers play into.
    public class AudioMixerGroup : Object
    {
        internal AudioMixerGroup() {}

        public extern AudioMixer audioMixer
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
    }
}

namespace VelkaEngine
{
    // Recording from the microphones: devices by name, a recording into a new clip.
    public sealed class Microphone
    {
        public static extern string[] devices
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern AudioClip Start(string deviceName, bool loop, int lengthSec, int frequency);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void End(string deviceName);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool IsRecording(string deviceName);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int GetPosition(string deviceName);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void GetDeviceCaps(string deviceName, out int minFreq, out int maxFreq);
    }
}
