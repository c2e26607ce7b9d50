using VelkaEngine;

namespace VelkaTests
{
    // The audio benchmarks' C# loops.
    public static class AudioBindingLoops
    {
        public static void GetDataLoop(AudioClip clip, float[] buffer, int count)
        {
            for (int i = 0; i < count; ++i)
                clip.GetData(buffer, 0);
        }

        public static void VolumeLoop(AudioSource source, int count)
        {
            for (int i = 0; i < count; ++i)
                source.volume = (i & 1) * 0.5f;
        }
    }
}
