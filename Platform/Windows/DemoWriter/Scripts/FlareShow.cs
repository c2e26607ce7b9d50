using VelkaEngine;

namespace Demo
{
    // Turns the light effects on in the first frame: the halo's game
    // object, the lamp with its halo, the lens flare with its flare and the camera's flare layer,
    // and the projector's material. Saves the screen in frame 6 and quits
    // in frame 8; frames are counted, so the picture does not depend on the
    // machine's speed.
    public class FlareShow : MonoBehaviour
    {
        public Flare flare;
        public LensFlare lens;
        public FlareLayer layer;
        public GameObject glow;
        public Light lamp;
        public Projector projector;
        public Material pattern;
        int frames;

        void Update()
        {
            ++frames;
            if (frames == 1)
            {
                glow.SetActive(true);
                lamp.enabled = true;
                lens.flare = flare;
                lens.brightness = 1;
                lens.fadeSpeed = 1000000;
                lens.enabled = true;
                layer.enabled = true;
                projector.material = pattern;
                Debug.Log("FlareShow: flare " + (lens.flare.GetInstanceID() == flare.GetInstanceID()) + " projector " +
                          (projector.material.GetInstanceID() == pattern.GetInstanceID()));
            }
            else if (frames == 6)
                Application.CaptureScreenshot("Flares.png");
            else if (frames == 8)
                Application.Quit();
        }
    }
}
