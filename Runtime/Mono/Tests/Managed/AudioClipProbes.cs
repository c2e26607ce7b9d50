using VelkaEngine;

namespace VelkaTests
{
    // AudioClip from a script; each probe answers what the script saw.
    public static class AudioClipProbe
    {
        static int s_Read;

        static void Ramp(float[] data)
        {
            for (int i = 0; i < data.Length; ++i)
                data[i] = (s_Read++ % 4) * 0.25f;
        }

        // A mono clip of 10000 frames filled by a reader: the values it holds and what GetData reads.
        public static string Created()
        {
            s_Read = 0;
            AudioClip clip = AudioClip.Create("Made", 10000, 1, 44100, false, Ramp);
            float[] back = new float[5];
            bool got = clip.GetData(back, 9995);
            return clip.name + "|" + clip.samples + "|" + clip.channels + "|" + clip.frequency + "|" + s_Read + "|" + got + "|" +
                   back[0] + "," + back[1] + "," + back[2] + "," + back[3] + "," + back[4];
        }

        static void Throwing(float[] data)
        {
            throw new System.InvalidOperationException("reader failed");
        }

        // A reader that throws: the clip is made all the same, silent.
        public static string CreatedWithThrowingReader()
        {
            AudioClip clip = AudioClip.Create("Broken", 100, 1, 44100, false, Throwing);
            float[] back = new float[1];
            clip.GetData(back, 50);
            return clip.samples + "|" + back[0];
        }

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
