using VelkaEngine;

namespace Demo
{
    // Turns by a stored step each frame; its report tells how far.
    public class Spinner : MonoBehaviour
    {
        public float degreesPerFrame;
        public string label = "";

        float angle;
        int frames;

        void Awake()
        {
            Debug.Log(name + ": Awake - " + label + ", turns " + Text.Number(degreesPerFrame) + " degrees a frame");
        }

        void Update()
        {
            ++frames;
            angle += degreesPerFrame;
        }

        void Report(int frame)
        {
            Debug.Log(name + ": Report for frame " + frame + " - turned " + Text.Number(angle) + " degrees in " + frames + " frames");
        }
    }
}
