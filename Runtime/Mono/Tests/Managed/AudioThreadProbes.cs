using System;
using VelkaEngine;

namespace VelkaTests
{
    // The main thread's side of the audio-thread filter test: a 2D source
    // looping a clip at half volume, played once its script filter is on
    // its game object, then made quieter while the mix runs.
    public static class AudioThreadProbe
    {
        public static AudioSource Source(AudioClip clip)
        {
            AudioSource source = new GameObject("Threaded").AddComponent<AudioSource>();
            source.clip = clip;
            source.loop = true;
            source.spatialBlend = 0.0f;
            source.volume = 0.5f;
            return source;
        }

        public static void Play(AudioSource source) { source.Play(); }

        // Set again and again: each set waits for the block being mixed, so
        // later ones land while the script reads the volume in the next.
        public static void Quieter(AudioSource source)
        {
            for (int i = 0; i < 300; ++i)
                source.volume = 0.25f;
        }
    }
}
