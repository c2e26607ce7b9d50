using VelkaEngine;

namespace Demo
{
    // Turns by a stored step each frame and reports its angle.
    public class Spinner : MonoBehaviour
    {
        public float degreesPerFrame;
        public string label = "";

        float angle;
        int frame;

        void Awake()
        {
            Debug.Log(name + ": Awake - " + label + ", turns " + Text.Number(degreesPerFrame) + " degrees a frame");
        }

        void Update()
        {
            ++frame;
            angle += degreesPerFrame;
        }

        void OnDisable()
        {
            Debug.Log(name + ": OnDisable - turned " + Text.Number(angle) + " degrees in " + frame + " frames");
        }
    }
}
