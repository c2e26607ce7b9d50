using VelkaEngine;

namespace Demo
{
    // Plays the game's tune once on the camera's audio source from the first
    // frame, and logs when it starts (the frame and the mixer's clock).
    public class Music : MonoBehaviour
    {
        public AudioClip tune;

        void Start()
        {
            AudioSource source = GetComponent<AudioSource>();
            source.clip = tune;
            source.Play();
            Debug.Log(name + ": the tune \"" + tune.name + "\" starts in frame " + Time.frameCount + " at dsp " +
                      AudioSettings.dspTime.ToString("F3"));
        }
    }
}
