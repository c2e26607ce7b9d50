using VelkaEngine;

namespace Demo
{
    // Rides a 2D rigidbody: logs its height every frame for the first tenth
    // of a second and after 50 fixed steps; the one named "Faller" then
    // quits. Two frames a fixed step, so every other frame lies halfway
    // between two steps.
    public class Falling2DProbe : MonoBehaviour
    {
        int m_FixedSteps;

        void Awake()
        {
            Time.captureFramerate = 100;
        }

        void Update()
        {
            if (Time.time > 0.1005f)
                return;
            Debug.Log("Falling2DProbe: " + gameObject.name + " frame " + Time.time.ToString("F4") + " y " + transform.position.y.ToString("F6"));
        }

        // Runs before the step of its fixed update: the 51st sees 50 steps.
        void FixedUpdate()
        {
            ++m_FixedSteps;
            if (m_FixedSteps != 51)
                return;
            Debug.Log("Falling2DProbe: " + gameObject.name + " y " + transform.position.y.ToString("F6") + " after 50");
            if (gameObject.name == "Faller")
                Application.Quit();
        }
    }
}
