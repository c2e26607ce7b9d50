using System;
using VelkaEngine;

// A script filter that calls the audio bindings from the mixer thread. Each
// block it writes what they answered as its signal: the left side holds the
// source's volume, the right the output rate over 192000. It keeps the
// clock's steps and the input's peak for the main thread to read.
namespace Callbacks
{
    public class AudioThreadCaller : MonoBehaviour
    {
        static readonly object s_Lock = new object();
        static int s_Blocks, s_BadSteps, s_Channels, s_Length;
        static double s_FirstTime = -1.0, s_LastTime, s_LastFrames;
        static float s_InputPeak;
        static string s_Failure = "none";

        AudioSource m_Source;

        void Awake() { m_Source = GetComponent<AudioSource>(); }

        void OnAudioFilterRead(float[] data, int channels)
        {
            try
            {
                double now = AudioSettings.dspTime;
                int rate = AudioSettings.outputSampleRate;
                float volume = m_Source.volume;
                float peak = 0.0f;
                foreach (float sample in data)
                    peak = Math.Max(peak, Math.Abs(sample));
                for (int i = 0; i + channels <= data.Length; i += channels)
                {
                    data[i] = volume;
                    for (int c = 1; c < channels; ++c)
                        data[i + c] = rate / 192000.0f;
                }
                lock (s_Lock)
                {
                    // Each block's clock is the last one's plus the frames it held.
                    if (s_Blocks > 0 && Math.Abs(now - (s_LastTime + s_LastFrames / rate)) > 1e-9)
                        ++s_BadSteps;
                    if (s_FirstTime < 0.0)
                        s_FirstTime = now;
                    s_LastTime = now;
                    s_LastFrames = data.Length / channels;
                    s_Channels = channels;
                    s_Length = data.Length;
                    s_InputPeak = Math.Max(s_InputPeak, peak);
                    ++s_Blocks;
                }
            }
            catch (Exception e)
            {
                lock (s_Lock)
                    s_Failure = e.GetType().Name + ": " + e.Message;
                throw;
            }
        }

        // blocks, channels, array length, clock steps off, first and last
        // clock, the input's peak, and what threw.
        public static string Seen()
        {
            lock (s_Lock)
                return s_Blocks + "," + s_Channels + "," + s_Length + "," + s_BadSteps + "|" + s_FirstTime.ToString("R") + "," +
                       s_LastTime.ToString("R") + "|" + s_InputPeak.ToString("R") + "|" + s_Failure;
        }
    }
}
