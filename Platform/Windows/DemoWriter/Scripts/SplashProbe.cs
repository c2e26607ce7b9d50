using VelkaEngine;

namespace Demo
{
    // Runs after the start-up splash: says whether the splash still shows,
    // then quits once a second has passed (the splash's fade over the game
    // lasts half of one) and 30 more frames were drawn, so a slow machine
    // still shows frames without the fade before it quits.
    public class SplashProbe : MonoBehaviour
    {
        float firstUpdate = -1;
        int framesAfterSecond = -1;

        void Update()
        {
            if (firstUpdate < 0)
            {
                firstUpdate = Time.realtimeSinceStartup;
                Debug.Log("SplashProbe: showing splash " + Application.isShowingSplashScreen);
            }
            else if (framesAfterSecond < 0)
            {
                if (Time.realtimeSinceStartup > firstUpdate + 1.0f)
                    framesAfterSecond = 0;
            }
            else if (++framesAfterSecond >= 30)
                Application.Quit();
        }
    }
}
