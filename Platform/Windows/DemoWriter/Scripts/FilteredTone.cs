using VelkaEngine;
using VelkaEngine.Audio;

namespace Demo
{
    // Plays a one-second 440 Hz sine made with AudioClip.Create and SetData
    // hard left through a 500 Hz low-pass filter, and the same clip hard
    // right, unfiltered, from a second source that frame 10 starts with
    // PlayDelayed(0.25) ("FilteredTone: delayed at dsp <time> by <delay>").
    // Both play into the mixer's "Music" group; frame 40 cuts to the "Quiet"
    // snapshot ("FilteredTone: snapshot Quiet at dsp <time>") and frame 50
    // reads the listener's spectrum of the left side ("FilteredTone:
    // spectrum peak <band> of <bands>"). At 50 frames a second; quits at 60.
    public class FilteredTone : MonoBehaviour
    {
        const int kRate = 44100;
        const float kCutoff = 500.0f;
        const int kDelayFrame = 10;
        const float kDelay = 0.25f;
        const int kSnapshotFrame = 40;
        const int kSpectrumFrame = 50;
        const int kBands = 1024;
        const int kQuitFrame = 60;

        int frame;
        AudioSource source;
        AudioSource second;
        AudioMixer mixer;

        void Update()
        {
            if (frame == 0)
            {
                Time.captureFramerate = 50;
                source = GetComponent<AudioSource>();
                mixer = source.outputAudioMixerGroup.audioMixer;
                // 440 whole periods loop without a seam.
                AudioClip clip = AudioClip.Create("Sine", kRate, 1, kRate, false);
                float[] data = new float[kRate];
                for (int i = 0; i < data.Length; ++i)
                    data[i] = 0.5f * (float)System.Math.Sin(2.0 * System.Math.PI * 440.0 * i / kRate);
                bool set = clip.SetData(data, 0);
                float[] back = new float[2];
                clip.GetData(back, 25);
                AudioLowPassFilter filter = gameObject.AddComponent<AudioLowPassFilter>();
                filter.cutoffFrequency = kCutoff;
                Debug.Log("FilteredTone: clip " + clip.name + " samples " + clip.samples + " set " + set + " back " +
                          (back[0] == data[25] && back[1] == data[26]) + " cutoff " + filter.cutoffFrequency.ToString("R"));

                source.clip = clip;
                source.loop = true;
                source.panStereo = -1.0f;
                source.Play();

                second = new GameObject("Second").AddComponent<AudioSource>();
                second.playOnAwake = false;
                second.spatialBlend = 0.0f;
                second.panStereo = 1.0f;
                second.clip = clip;
                second.loop = true;
                second.outputAudioMixerGroup = source.outputAudioMixerGroup;
            }
            if (frame == kDelayFrame)
            {
                second.PlayDelayed(kDelay);
                Debug.Log("FilteredTone: delayed at dsp " + AudioSettings.dspTime.ToString("R") + " by " + kDelay.ToString("R"));
            }
            if (frame == kSnapshotFrame)
            {
                mixer.FindSnapshot("Quiet").TransitionTo(0.0f);
                Debug.Log("FilteredTone: snapshot Quiet at dsp " + AudioSettings.dspTime.ToString("R"));
            }
            if (frame == kSpectrumFrame)
            {
                float[] bands = new float[kBands];
                AudioListener.GetSpectrumData(bands, 0, FFTWindow.BlackmanHarris);
                int peak = 0;
                for (int i = 1; i < bands.Length; ++i)
                    if (bands[i] > bands[peak])
                        peak = i;
                Debug.Log("FilteredTone: spectrum peak " + peak + " of " + kBands + " level " + (bands[peak] > 0.0f));
            }
            if (frame == kQuitFrame)
            {
                Debug.Log("FilteredTone: done playing " + source.isPlaying + " " + second.isPlaying);
                Application.Quit();
            }
            ++frame;
        }
    }
}
