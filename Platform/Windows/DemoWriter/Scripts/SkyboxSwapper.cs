using VelkaEngine;

namespace Demo
{
    // Gives its camera's Skybox the stored sky in its second frame and
    // reads it back; the screen is saved in the first and third frames, so
    // the two pictures show the scene's sky and then the camera's own.
    public class SkyboxSwapper : MonoBehaviour
    {
        public Material sky;
        int frames;

        void Update()
        {
            ++frames;
            if (frames == 1)
                Application.CaptureScreenshot("SkyBefore.png");
            else if (frames == 2)
            {
                Skybox skybox = GetComponent<Skybox>();
                skybox.material = sky;
                Material back = skybox.material;
                Debug.Log("SkyboxSwapper: frame 2 - material read back: " + (back == null ? "none" : back.name));
            }
            else if (frames == 3)
                Application.CaptureScreenshot("SkyAfter.png");
            else if (frames == 4)
                Application.Quit();
        }
    }
}
