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
            if (gameObject.name != "Faller")
                return;
            // The settings as scripts reach them; the fall itself runs under
            // the stored gravity.
            Physics2D.IgnoreLayerCollision(3, 7);
            Physics2D.velocityIterations = 0;
            Physics2D.minPenetrationForPenalty = 5.0f;
            PhysicsMaterial2D material = new PhysicsMaterial2D("Probe");
            material.friction = -1.0f;
            material.bounciness = 250000.0f;
            Vector2 gravity = Physics2D.gravity;
            Debug.Log("Falling2DProbe: gravity " + gravity.x.ToString("F2") + " " + gravity.y.ToString("F2") +
                      " ignored " + Physics2D.GetIgnoreLayerCollision(7, 3) + " " + Physics2D.GetIgnoreLayerCollision(3, 8) +
                      " iterations " + Physics2D.velocityIterations + " penetration " + Physics2D.minPenetrationForPenalty.ToString("F2") +
                      " material " + material.friction.ToString("F1") + " " + material.bounciness.ToString("F1"));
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
