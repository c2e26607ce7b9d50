using VelkaEngine;

namespace Demo
{
    // Runs after the start-up splash: says whether the splash still shows,
    // then quits a second later, once the splash's fade over the game is over.
    public class SplashProbe : MonoBehaviour
    {
        float firstUpdate = -1;

        void Update()
        {
            if (firstUpdate < 0)
            {
                firstUpdate = Time.realtimeSinceStartup;
                Debug.Log("SplashProbe: showing splash " + Application.isShowingSplashScreen);
            }
            else if (Time.realtimeSinceStartup > firstUpdate + 1.0f)
                Application.Quit();
        }
    }
}
