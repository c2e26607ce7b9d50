using VelkaEngine;

namespace Demo
{
    // Plays its movie with game time at the movie's frame rate, so each
    // frame shows the movie later by a frame's time whatever the machine's
    // speed; saves the screen in frames 3 and 6 and quits in frame 8. It
    // also plays a webcam texture on the first webcam, if there is one.
    public class MoviePlayer : MonoBehaviour
    {
        public MovieTexture movie;
        int frames;

        void Awake()
        {
            Time.captureFramerate = 25;
        }

        void Start()
        {
            Debug.Log("MoviePlayer: ready " + movie.isReadyToPlay + " loop " + movie.loop + " duration " + movie.duration);
            movie.Play();
            Debug.Log("MoviePlayer: playing " + movie.isPlaying);
            // Granted at once in batch mode, where nobody can answer.
            Application.RequestUserAuthorization(1);
            Debug.Log("MoviePlayer: webcam authorized " + Application.HasUserAuthorization(1));
            WebCamDevice[] cameras = WebCamTexture.devices;
            Debug.Log("MoviePlayer: webcams " + cameras.Length);
            WebCamTexture webcam = new WebCamTexture();
            webcam.Play();
            Debug.Log("MoviePlayer: webcam \"" + webcam.deviceName + "\" playing " + webcam.isPlaying);
        }

        void Update()
        {
            ++frames;
            if (frames == 3)
                Application.CaptureScreenshot("MovieFirst.png");
            else if (frames == 6)
                Application.CaptureScreenshot("MovieSecond.png");
            else if (frames == 8)
            {
                Debug.Log("MoviePlayer: still playing " + movie.isPlaying);
                Application.Quit();
            }
        }
    }
}
