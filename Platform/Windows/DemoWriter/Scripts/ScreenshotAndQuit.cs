using VelkaEngine;

namespace Demo
{
    // Asks for a screenshot into the data folder in its third frame, the
    // last one: the player quits after it.
    public class ScreenshotAndQuit : MonoBehaviour
    {
        int frames;

        void Update()
        {
            if (++frames < 3)
                return;
            Debug.Log("ScreenshotAndQuit: capturing in frame " + frames);
            Application.CaptureScreenshot("Game_Data/screenshot.png");
            Application.Quit();
        }
    }
}
