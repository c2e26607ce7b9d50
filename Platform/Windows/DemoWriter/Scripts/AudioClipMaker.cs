using VelkaEngine;

namespace Demo
{
    // Makes a clip filled by a PCM reader in its first frame, reads part of
    // it back, logs what it saw ("AudioClipMaker: ..." line) and quits.
    public class AudioClipMaker : MonoBehaviour
    {
        int reads;

        void Fill(float[] data)
        {
            for (int i = 0; i < data.Length; ++i)
                data[i] = (reads++ % 4) * 0.25f;
        }

        void Update()
        {
            AudioClip clip = AudioClip.Create("Made", 8820, 1, 44100, false, Fill);
            float[] data = new float[4];
            bool got = clip.GetData(data, 100);
            Debug.Log("AudioClipMaker: made " + clip.name + " samples " + clip.samples + " channels " + clip.channels + " frequency " +
                      clip.frequency + " reads " + reads + " data " + got + " " + data[0] + "," + data[1] + "," + data[2] + "," + data[3] +
                      " state " + clip.loadState);
            Application.Quit();
        }
    }
}
