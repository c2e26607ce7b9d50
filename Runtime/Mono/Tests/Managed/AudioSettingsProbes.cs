using VelkaEngine;

namespace VelkaTests
{
    // AudioSettings from a script; each probe answers what the script saw.
    public static class AudioSettingsProbe
    {
        static string s_Seen = "";

        static string Text(AudioConfiguration c)
        {
            return (int)c.speakerMode + "|" + c.dspBufferSize + "|" + c.sampleRate + "|" + c.numRealVoices + "|" + c.numVirtualVoices;
        }

        public static string Clock() { return AudioSettings.dspTime.ToString("R", System.Globalization.CultureInfo.InvariantCulture); }

        public static string Configuration() { return Text(AudioSettings.GetConfiguration()) + "|" + AudioSettings.outputSampleRate; }

        static void Changed(bool deviceWasChanged) { s_Seen += deviceWasChanged ? "device;" : "restart;"; }

        public static string Subscribe()
        {
            s_Seen = "";
            AudioSettings.OnAudioConfigurationChanged += Changed;
            return "done";
        }

        // Restarts with fewer real voices; the result, the configuration read back and the notifications seen.
        public static string ResetWithSixteenVoices()
        {
            AudioConfiguration config = AudioSettings.GetConfiguration();
            config.numRealVoices = 16;
            bool reset = AudioSettings.Reset(config);
            return reset + "|" + AudioSettings.GetConfiguration().numRealVoices + "|" + s_Seen;
        }
    }
}
