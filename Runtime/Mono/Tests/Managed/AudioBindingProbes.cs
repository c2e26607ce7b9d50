using System;
using VelkaEngine;

namespace VelkaTests
{
    public static class AudioClipFactory
    {
        // A second of a 440 Hz sine, mono at 44100 Hz.
        public static AudioClip Tone()
        {
            AudioClip clip = AudioClip.Create("Tone", 44100, 1, 44100, false);
            float[] samples = new float[44100];
            for (int i = 0; i < samples.Length; ++i)
                samples[i] = 0.5f * (float)Math.Sin(2.0 * Math.PI * 440.0 * i / 44100.0);
            clip.SetData(samples, 0);
            return clip;
        }
    }

    // The audio table's rows from a script: each probe runs its class's calls
    // in order and answers what the script saw, "|" between rows.
    public static class AudioBindingProbe
    {
        // The curves the last probe read back, for the engine side to look into.
        public static AnimationCurve s_FirstCurve, s_SecondCurve;

        static AnimationCurve Curve(params float[] timesAndValues)
        {
            Keyframe[] keys = new Keyframe[timesAndValues.Length / 2];
            for (int i = 0; i < keys.Length; ++i)
            {
                keys[i].m_Time = timesAndValues[2 * i];
                keys[i].m_Value = timesAndValues[2 * i + 1];
            }
            return new AnimationCurve(keys);
        }

        public static AnimationCurve FirstCurve() { return s_FirstCurve; }
        public static AnimationCurve SecondCurve() { return s_SecondCurve; }

        static string Thrown(Action call)
        {
            try
            {
                call();
                return "none";
            }
            catch (Exception e)
            {
                return e.GetType().Name + (e is ArgumentException ? ":" + e.Message : "");
            }
        }

        public static string Settings()
        {
            int length = -1, count = -1;
            AudioSettings.GetDSPBufferSize(out length, out count);
            string seen = AudioSettings.outputSampleRate + "|" + (int)AudioSettings.speakerMode + "|" + (int)AudioSettings.driverCapabilities +
                          "|" + length + "," + count;
            AudioSettings.outputSampleRate = 44100;
            seen += "|" + AudioSettings.outputSampleRate + "," + AudioSettings.GetConfiguration().sampleRate;
            AudioSettings.speakerMode = AudioSpeakerMode.Mono;
            seen += "|" + AudioSettings.speakerMode;
            AudioSettings.SetDSPBufferSize(512, 4);
            return seen + "|" + AudioSettings.GetConfiguration().dspBufferSize;
        }

        // With audio disabled by the project setting.
        public static string SettingsWithoutAudio()
        {
            int length = -1, count = -1;
            AudioSettings.GetDSPBufferSize(out length, out count);
            AudioConfiguration config = AudioSettings.GetConfiguration();
            string seen = AudioSettings.outputSampleRate + "|" + length + "," + count + "|" + (int)config.speakerMode + "," + config.dspBufferSize +
                          "," + config.sampleRate + "," + config.numRealVoices + "," + config.numVirtualVoices + "|" + AudioSettings.Reset(config);
            AudioSettings.outputSampleRate = 22050;
            float[] wave = new float[256];
            AudioListener.GetOutputData(wave, 5);
            AudioListener.GetSpectrumData(wave, 0, FFTWindow.Hanning);
            return seen + "|" + AudioSettings.dspTime;
        }

        public static string Clip()
        {
            AudioClip clip = AudioClip.Create("Tone", 1000, 2, 44100, false);
            float[] ramp = new float[2000];
            for (int i = 0; i < ramp.Length; ++i)
                ramp[i] = i / 2000.0f;
            string seen = clip.SetData(ramp, 0) + "|" + clip.channels + "," + clip.samples + "," + clip.frequency + "," + clip.loadType + "," +
                          clip.preloadAudioData + "," + clip.loadInBackground + "," + clip.isReadyToPlay;

            // 1023 floats on stereo: 511 frames, the last float untouched.
            float[] back = new float[1023];
            for (int i = 0; i < back.Length; ++i)
                back[i] = -5.0f;
            seen += "|" + clip.GetData(back, 0) + "," + (back[1021] == ramp[1021]) + "," + (back[1022] == -5.0f);
            // Five frames from frame 998: the clip's two, the rest untouched.
            float[] tail = new float[10];
            for (int i = 0; i < tail.Length; ++i)
                tail[i] = -5.0f;
            seen += "|" + clip.GetData(tail, 998) + "," + (tail[3] == ramp[1999]) + "," + (tail[4] == -5.0f);
            // A write from the last frame writes that frame only.
            float[] ones = new float[2000];
            for (int i = 0; i < ones.Length; ++i)
                ones[i] = 1.0f;
            float[] last = new float[4];
            seen += "|" + clip.SetData(ones, 999) + "," + clip.GetData(last, 998) + "," + (last[1] == ramp[1997]) + "," + last[2] + "," + last[3];

            // A million floats read the clip's 2000 and leave the rest alone.
            float[] huge = new float[1000000];
            huge[2000] = -5.0f;
            huge[999999] = -5.0f;
            seen += "|" + clip.GetData(huge, 0) + "," + (huge[1999] == 1.0f) + "," + (huge[2000] == -5.0f) + "," + (huge[999999] == -5.0f);

            seen += "|" + Thrown(() => clip.SetData(ramp, 1000));
            seen += "|" + Thrown(() => clip.SetData(ramp, -1));
            seen += "|" + Thrown(() => clip.SetData(new float[0], 0));
            seen += "|" + Thrown(() => clip.SetData(null, 0));
            seen += "|" + clip.GetData(new float[0], 0) + "," + clip.GetData(back, 1000) + "," + clip.UnloadAudioData();
            VelkaEngine.Object.DestroyImmediate(clip);
            return seen + "|" + Thrown(() => { int samples = clip.samples; }) + "," + Thrown(() => clip.GetData(back, 0));
        }

        public static string Source(AudioClip clip, AudioClip other)
        {
            AudioSource source = new GameObject("Source").AddComponent<AudioSource>();
            source.volume = 2.0f;
            string seen = source.volume.ToString();
            source.volume = float.NaN;
            source.pitch = float.PositiveInfinity;
            source.pitch = float.NaN;
            source.minDistance = float.NegativeInfinity;
            seen += "," + source.volume + "," + source.pitch + "," + source.minDistance;

            source.panStereo = -3.0f;
            source.spatialBlend = 2.0f;
            source.reverbZoneMix = 5.0f;
            source.spread = 400.0f;
            source.dopplerLevel = 9.0f;
            source.priority = 300;
            source.minDistance = -1.0f;
            seen += "|" + source.panStereo + "," + source.spatialBlend + "," + source.reverbZoneMix + "," + source.spread + "," +
                    source.dopplerLevel + "," + source.priority + "," + source.minDistance;

            float minVolume = source.minVolume;
            source.maxVolume = 1.0f;
            float rolloff = source.rolloffFactor;
            seen += "|" + minVolume + "," + rolloff;

            source.SetCustomCurve((AudioSourceCurveType)4, Curve(0.0f, 1.0f));
            source.SetCustomCurve(AudioSourceCurveType.Spread, null);
            source.SetCustomCurve(AudioSourceCurveType.Spread, new AnimationCurve());
            source.SetCustomCurve(AudioSourceCurveType.CustomRolloff, Curve(0.0f, 1.0f, 1.0f, 0.0f));
            s_FirstCurve = source.GetCustomCurve(AudioSourceCurveType.CustomRolloff);
            s_SecondCurve = source.GetCustomCurve(AudioSourceCurveType.Spread);
            seen += "|" + (source.GetCustomCurve((AudioSourceCurveType)4) == null) + "," + (s_FirstCurve != null);

            float value = -1.0f;
            seen += "|" + source.GetSpatializerFloat(0, out value) + "," + source.SetSpatializerFloat(0, 1.0f);

            source.PlayOneShot(null);
            source.clip = clip;
            source.Play();
            bool playing = source.isPlaying;
            source.clip = clip;
            bool sameKeeps = source.isPlaying;
            source.clip = other;
            seen += "|" + playing + "," + sameKeeps + "," + source.isPlaying + "," + (source.clip == other);
            return seen;
        }

        public static AudioSource DelayedSource(AudioClip clip)
        {
            AudioSource source = new GameObject("Delayed").AddComponent<AudioSource>();
            source.clip = clip;
            source.Play(44100);
            return source;
        }

        // A one-shot still playing when its source goes.
        public static string DestroyedDuringOneShot(AudioClip clip)
        {
            AudioSource source = new GameObject("OneShot").AddComponent<AudioSource>();
            source.PlayOneShot(clip, 0.5f);
            float[] wave = new float[1000000];
            source.GetOutputData(wave, 0);
            VelkaEngine.Object.DestroyImmediate(source);
            return Thrown(() => source.PlayOneShot(clip)) + "," + Thrown(() => source.GetOutputData(wave, 0));
        }

        // A negative delay starts at once.
        public static AudioSource PlayingSource(AudioClip clip)
        {
            AudioSource source = new GameObject("Playing").AddComponent<AudioSource>();
            source.clip = clip;
            source.PlayDelayed(-1.0f);
            return source;
        }

        // The mix's peak on channel 0, its loudest spectrum band, and the refused channel.
        public static string ListenerOutput()
        {
            float[] wave = new float[1024];
            AudioListener.GetOutputData(wave, 0);
            float peak = 0.0f;
            foreach (float sample in wave)
                peak = Math.Max(peak, Math.Abs(sample));
            float[] bands = new float[1024];
            AudioListener.GetSpectrumData(bands, 1, FFTWindow.BlackmanHarris);
            int loudest = 0;
            for (int i = 1; i < bands.Length; ++i)
                if (bands[i] > bands[loudest])
                    loudest = i;
            return (peak > 0.1f) + "," + loudest + "|" + Thrown(() => AudioListener.GetOutputData(wave, 2)) + "|" +
                   Thrown(() => AudioListener.GetSpectrumData(bands, -1, FFTWindow.Rectangular)) + "|" +
                   Thrown(() => AudioListener.GetOutputData(null, 0));
        }

        // The pitch check comes before the object: a destroyed source warns and throws nothing.
        public static string DestroyedSource()
        {
            AudioSource source = new GameObject("Gone").AddComponent<AudioSource>();
            VelkaEngine.Object.DestroyImmediate(source);
            return Thrown(() => source.pitch = float.NaN) + "," + Thrown(() => source.pitch = 2.0f) + "," +
                   Thrown(() => source.PlayOneShot(null)) + "," + Thrown(() => source.SetCustomCurve(AudioSourceCurveType.Spread, null)) + "," +
                   Thrown(() => { float v = source.minVolume; }) + "," + Thrown(() => source.Play());
        }

        public static string Listener()
        {
            AudioListener listener = new GameObject("Ears").AddComponent<AudioListener>();
            listener.velocityUpdateMode = AudioVelocityUpdateMode.Dynamic;
            string seen = listener.velocityUpdateMode.ToString();
            VelkaEngine.Object.DestroyImmediate(listener);
            return seen + "|" + Thrown(() => { AudioVelocityUpdateMode mode = listener.velocityUpdateMode; });
        }

        public static string Filters()
        {
            GameObject owner = new GameObject("Filters");
            owner.AddComponent<AudioSource>();
            AudioLowPassFilter lowPass = owner.AddComponent<AudioLowPassFilter>();
            lowPass.cutoffFrequency = 5000.0f;
            string seen = (Math.Abs(lowPass.cutoffFrequency - 5000.0f) < 0.01f).ToString();
            s_FirstCurve = lowPass.customCutoffCurve;
            lowPass.cutoffFrequency = 30000.0f;
            seen += "," + lowPass.cutoffFrequency;
            lowPass.customCutoffCurve = null;
            lowPass.customCutoffCurve = Curve(0.0f, 0.0f, 2.0f, 1.0f);
            s_SecondCurve = lowPass.customCutoffCurve;
            lowPass.lowpassResonanceQ = 3.0f;
            seen += "," + lowPass.lowpassResonanceQ;

            AudioHighPassFilter highPass = owner.AddComponent<AudioHighPassFilter>();
            highPass.cutoffFrequency = 800.0f;
            highPass.highpassResonanceQ = float.NaN;
            seen += "|" + highPass.cutoffFrequency + "," + highPass.highpassResonanceQ;

            AudioDistortionFilter distortion = owner.AddComponent<AudioDistortionFilter>();
            distortion.distortionLevel = 0.75f;
            seen += "|" + distortion.distortionLevel;

            AudioEchoFilter echo = owner.AddComponent<AudioEchoFilter>();
            echo.delay = 500.7f;
            echo.wetMix = 0.25f;
            echo.wetMix = float.PositiveInfinity;
            seen += "|" + echo.delay + "," + echo.wetMix;

            AudioChorusFilter chorus = owner.AddComponent<AudioChorusFilter>();
            chorus.feedback = 3.0f;
            chorus.depth = 0.5f;
            seen += "|" + chorus.feedback + "," + chorus.depth;

            AudioReverbFilter reverb = owner.AddComponent<AudioReverbFilter>();
            reverb.reverbPreset = AudioReverbPreset.User;
            reverb.room = -500.0f;
            seen += "|" + reverb.room;
            reverb.reverbPreset = AudioReverbPreset.Cave;
            seen += "," + reverb.reverbPreset + "," + reverb.room;

            VelkaEngine.Object.DestroyImmediate(echo);
            return seen + "|" + Thrown(() => { float d = echo.delay; }) + "," + Thrown(() => echo.delay = 1.0f);
        }

        public static string Zone()
        {
            AudioReverbZone zone = new GameObject("Zone").AddComponent<AudioReverbZone>();
            zone.reverbPreset = AudioReverbPreset.User;
            zone.room = -20000;
            zone.decayTime = 0.0f;
            zone.reflectionsDelay = 0.2f;
            zone.reverbDelay = 0.05f;
            zone.HFReference = 50.0f;
            zone.reflections = 5000;
            zone.minDistance = 5.0f;
            zone.maxDistance = 1.0f;
            string seen = zone.room + "," + zone.decayTime + "," + zone.reflectionsDelay + "," + zone.reverbDelay + "," + zone.HFReference + "," +
                          zone.reflections + "," + zone.maxDistance;
            zone.reverbPreset = AudioReverbPreset.Cave;
            zone.diffusion = float.NaN;
            seen += "|" + zone.reverbPreset + "," + zone.room + "," + zone.decayTime + "," + zone.diffusion;
            VelkaEngine.Object.DestroyImmediate(zone);
            return seen + "|" + Thrown(() => zone.room = 0);
        }

        // Each start that is refused answers null.
        public static string RefusedMicrophones()
        {
            return (Microphone.Start("", false, 0, 8000) == null) + "," + (Microphone.Start("", false, 1, 0) == null) + "," +
                   (Microphone.Start("", false, -3, 8000) == null);
        }

        public static string MicrophoneCaps(string device)
        {
            int min = -1, max = -1;
            Microphone.GetDeviceCaps(device, out min, out max);
            return min + "-" + max;
        }
    }
}
