using VelkaEngine;

namespace Demo
{
    // Asks for "screenshot.png", a name in the data folder the player works
    // in, in its third frame, the last one: the player quits after it.
    public class ScreenshotAndQuit : MonoBehaviour
    {
        int frames;

        void Update()
        {
            if (++frames < 3)
                return;
            Debug.Log("ScreenshotAndQuit: capturing in frame " + frames);
            Application.CaptureScreenshot("screenshot.png");
            Application.Quit();
        }
    }
}
