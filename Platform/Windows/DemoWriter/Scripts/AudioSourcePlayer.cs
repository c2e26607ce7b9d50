using VelkaEngine;

namespace Demo
{
    // Plays a 440 Hz tone through the AudioSource of its object, at 50
    // frames a second, in segments of 10 frames, each announced with the
    // sound system's clock ("AudioSourcePlayer: segment <name> dsp <time>"):
    // full, half volume, hard left, 3D at 1 m, 3D at 10 m (logarithmic
    // rolloff, minimum distance 1), and moving away at 34.33 m/s with a flat
    // rolloff. The listener stands at the origin. Quits after the last.
    public class AudioSourcePlayer : MonoBehaviour
    {
        const int kSegmentFrames = 10;
        const int kRate = 44100;
        const float kSpeed = 34.33f;
        static readonly string[] kSegments = { "full", "half", "left", "near", "far", "moving" };

        int frame;
        int phase;
        AudioSource source;

        void Fill(float[] data)
        {
            for (int i = 0; i < data.Length; ++i, ++phase)
                data[i] = 0.5f * (float)System.Math.Sin(2.0 * System.Math.PI * 440.0 * phase / kRate);
        }

        void Place(float z)
        {
            Vector3 p;
            p.x = 0.0f;
            p.y = 0.0f;
            p.z = z;
            transform.position = p;
        }

        void Update()
        {
            int segment = frame / kSegmentFrames;
            if (frame == 0)
            {
                Time.captureFramerate = 50;
                source = GetComponent<AudioSource>();
                // One second of 440 whole periods loops without a seam.
                source.clip = AudioClip.Create("Tone", kRate, 1, kRate, false, Fill);
                source.loop = true;
                source.Play();
            }
            if (segment >= kSegments.Length)
            {
                Debug.Log("AudioSourcePlayer: done playing " + source.isPlaying + " volume " + source.volume + " spatialBlend " +
                          source.spatialBlend + " dsp " + AudioSettings.dspTime.ToString("R"));
                Application.Quit();
                return;
            }
            if (frame % kSegmentFrames == 0)
            {
                switch (segment)
                {
                case 1: source.volume = 0.5f; break;
                case 2: source.volume = 1.0f; source.panStereo = -1.0f; break;
                case 3:
                    source.panStereo = 0.0f;
                    source.spatialBlend = 1.0f;
                    source.rolloffMode = AudioRolloffMode.Logarithmic;
                    source.minDistance = 1.0f;
                    source.maxDistance = 500.0f;
                    Place(1.0f);
                    break;
                case 4: Place(10.0f); break;
                case 5:
                    source.rolloffMode = AudioRolloffMode.Linear;
                    source.minDistance = 1000.0f;
                    source.maxDistance = 1000.0f;
                    Place(2.0f);
                    break;
                }
                Debug.Log("AudioSourcePlayer: segment " + kSegments[segment] + " dsp " + AudioSettings.dspTime.ToString("R"));
            }
            else if (segment == 5)
                Place(transform.position.z + kSpeed / 50.0f);
            ++frame;
        }
    }
}
