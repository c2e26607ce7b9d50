using VelkaEngine;

namespace VelkaTests
{
    // AudioClip from a script; each probe answers what the script saw.
    public static class AudioClipProbe
    {
        public static string Values(AudioClip clip)
        {
            return clip.channels + "|" + clip.frequency + "|" + clip.samples + "|" + clip.length.ToString("0.000") + "|" + clip.loadState;
        }

        // Loads twice, then unloads: the second load and a second unload answer false.
        public static string LoadAndUnload(AudioClip clip)
        {
            bool first = clip.LoadAudioData();
            bool second = clip.LoadAudioData();
            AudioDataLoadState loaded = clip.loadState;
            bool unloaded = clip.UnloadAudioData();
            return first + "|" + second + "|" + loaded + "|" + unloaded + "|" + clip.loadState + "|" + clip.UnloadAudioData();
        }

        // Writes frames 2 and 3 of a stereo clip and reads them back.
        public static string Data(AudioClip clip)
        {
            bool set = clip.SetData(new float[] {0.0f, 0.0f, -1.0f, 0.5f}, 2);
            float[] back = new float[4];
            bool got = clip.GetData(back, 2);
            return set + "|" + got + "|" + back[0] + "," + back[1] + "," + back[2] + "," + back[3];
        }
    }
}
