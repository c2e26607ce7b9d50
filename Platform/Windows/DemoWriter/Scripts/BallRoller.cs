using VelkaEngine;

namespace Demo
{
    // Rides a ball rolling on a terrain: logs its position every five fixed
    // steps and quits after 150 of them. Game time runs at one fixed step a
    // frame, so the log does not depend on the machine's speed.
    public class BallRoller : MonoBehaviour
    {
        int m_FixedSteps;

        void Awake()
        {
            Time.captureFramerate = 50;
        }

        void FixedUpdate()
        {
            if (m_FixedSteps < 0)
                return;
            ++m_FixedSteps;
            if (m_FixedSteps % 5 == 0)
            {
                Vector3 p = transform.position;
                Debug.Log("BallRoller: step " + m_FixedSteps + " " + p.x.ToString("F4") + " " + p.y.ToString("F4") + " " + p.z.ToString("F4"));
            }
            if (m_FixedSteps >= 150)
            {
                Application.Quit();
                m_FixedSteps = -1;
            }
        }
    }
}
