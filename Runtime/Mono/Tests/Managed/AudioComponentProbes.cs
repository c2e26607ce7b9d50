using VelkaEngine;

namespace VelkaTests
{
    // The listener's statics from a script; the probe answers what it read back.
    public static class AudioComponentProbe
    {
        public static string Listener()
        {
            AudioListener.volume = 0.5f;
            AudioListener.pause = true;
            string seen = AudioListener.volume + "|" + AudioListener.pause;
            AudioListener.volume = float.NaN;
            seen += "|" + AudioListener.volume;
            AudioListener.pause = false;
            AudioListener.volume = 1.0f;
            return seen;
        }
    }
}
