using VelkaEngine;

namespace Demo
{
    // Runs after the start-up splash: says whether the splash still shows, then quits.
    public class SplashProbe : MonoBehaviour
    {
        void Update()
        {
            Debug.Log("SplashProbe: showing splash " + Application.isShowingSplashScreen);
            Application.Quit();
        }
    }
}
