using VelkaEngine;
using VelkaEngine.Audio;

namespace Demo
{
    // Plays a 440 Hz tone through the AudioSource of its object, which
    // outputs into a mixer's "Music" group, at 50 frames a second. Every 20
    // frames it changes the mixer and announces the segment with its first
    // frame and the sound system's clock ("MixerProbe: segment <name> at
    // frame <n> dsp <time>"); 10 frames in, it reads the exposed volume back
    // ("MixerProbe: level <name> MusicVolume <dB>"). Segments: full (the
    // start snapshot), exposed (MusicVolume −6 dB), lower (−12 dB), quiet
    // (override cleared, cut to "Quiet") and loud (a 0.1 s transition to
    // "Loud", whose first 8 frames announce the volume read back: "MixerProbe:
    // step <frame> MusicVolume <dB>"). Quits after the last.
    public class MixerProbe : MonoBehaviour
    {
        const int kSegmentFrames = 20;
        const int kLevelFrame = 10;
        const int kStepFrames = 8;
        const int kRate = 44100;
        static readonly string[] kSegments = { "full", "exposed", "lower", "quiet", "loud" };

        int frame;
        int phase;
        AudioSource source;
        AudioMixer mixer;

        void Fill(float[] data)
        {
            for (int i = 0; i < data.Length; ++i, ++phase)
                data[i] = 0.5f * (float)System.Math.Sin(2.0 * System.Math.PI * 440.0 * phase / kRate);
        }

        void Update()
        {
            int segment = frame / kSegmentFrames;
            if (frame == 0)
            {
                Time.captureFramerate = 50;
                source = GetComponent<AudioSource>();
                AudioMixerGroup group = source.outputAudioMixerGroup;
                mixer = group.audioMixer;
                AudioMixerGroup[] found = mixer.FindMatchingGroups("Music");
                Debug.Log("MixerProbe: output " + group.name + " of " + mixer.name + " found " + found.Length + " same " +
                          (found.Length == 1 && found[0] == group));
                // One second of 440 whole periods loops without a seam.
                source.clip = AudioClip.Create("Tone", kRate, 1, kRate, false, Fill);
                source.loop = true;
                source.Play();
            }
            if (segment >= kSegments.Length)
            {
                Debug.Log("MixerProbe: done playing " + source.isPlaying + " output " + source.outputAudioMixerGroup.name);
                Application.Quit();
                return;
            }
            string name = kSegments[segment];
            if (frame % kSegmentFrames == 0)
            {
                switch (segment)
                {
                case 1: mixer.SetFloat("MusicVolume", -6.0f); break;
                case 2: mixer.SetFloat("MusicVolume", -12.0f); break;
                case 3:
                    mixer.ClearFloat("MusicVolume");
                    mixer.FindSnapshot("Quiet").TransitionTo(0.0f);
                    break;
                case 4: mixer.FindSnapshot("Loud").TransitionTo(0.1f); break;
                }
                Debug.Log("MixerProbe: segment " + name + " at frame " + frame + " dsp " + AudioSettings.dspTime.ToString("R"));
            }
            else if (segment == 4 && frame % kSegmentFrames <= kStepFrames)
            {
                // The transition's steps, one a frame, as the mixer's updates compute them.
                float value;
                mixer.GetFloat("MusicVolume", out value);
                Debug.Log("MixerProbe: step " + (frame % kSegmentFrames) + " MusicVolume " + value.ToString("R"));
            }
            if (frame % kSegmentFrames == kLevelFrame)
            {
                float value;
                if (mixer.GetFloat("MusicVolume", out value))
                    Debug.Log("MixerProbe: level " + name + " MusicVolume " + value.ToString("R"));
                else
                    Debug.Log("MixerProbe: level " + name + " unreadable");
            }
            ++frame;
        }
    }
}
