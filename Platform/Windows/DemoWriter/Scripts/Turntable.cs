using VelkaEngine;

namespace Demo
{
    // Turns the cube a stored step each frame about the vertical, tilted
    // towards the camera (the angle counts frames, never seconds, so every
    // run draws the same pictures), or, with no step, leaves the turning to
    // the cube's animation; saves the picture of the capture frame.
    public class Turntable : MonoBehaviour
    {
        public float tilt;
        public float degreesPerFrame;
        public int captureFrame;
        public string screenshot = "";

        void Update()
        {
            int frame = Time.frameCount;
            if (degreesPerFrame != 0.0f)
            {
                Vector3 angles;
                angles.x = tilt;
                angles.y = frame * degreesPerFrame;
                angles.z = 0.0f;
                transform.localEulerAngles = angles;
            }
            // Saved after this frame renders, before the game quits.
            if (frame == captureFrame)
            {
                Application.CaptureScreenshot(screenshot);
                Debug.Log(name + ": frame " + frame + " - Application.CaptureScreenshot(\"" + screenshot + "\")");
            }
        }
    }
}
