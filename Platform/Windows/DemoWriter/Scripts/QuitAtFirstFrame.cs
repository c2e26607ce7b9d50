using VelkaEngine;

namespace Demo
{
    // The smallest game, for start-up measurements: quits in its first frame.
    public class QuitAtFirstFrame : MonoBehaviour
    {
        void Update()
        {
            Application.Quit();
        }
    }
}
