using VelkaEngine;

namespace Demo
{
    // Rides a falling rigidbody cube: logs its first collision (the first
    // contact's normal, the relative velocity and the cube's own velocity)
    // and, after three seconds of fixed steps, where it came to rest; then
    // quits. Game time runs at one fixed step a frame.
    public class CubeDropper : MonoBehaviour
    {
        int m_FixedSteps;
        bool m_Entered;

        static string Format(Vector3 v)
        {
            return v.x.ToString("F4") + " " + v.y.ToString("F4") + " " + v.z.ToString("F4");
        }

        void Awake()
        {
            Time.captureFramerate = 50;
        }

        void OnCollisionEnter(Collision collision)
        {
            if (m_Entered)
                return;
            m_Entered = true;
            Debug.Log("CubeDropper: enter " + collision.collider.gameObject.name + " contacts " + collision.contacts.Length);
            Debug.Log("CubeDropper: enter normal " + Format(collision.contacts[0].normal));
            Debug.Log("CubeDropper: enter relative " + Format(collision.relativeVelocity));
            Debug.Log("CubeDropper: enter velocity " + Format(GetComponent<Rigidbody>().velocity));
        }

        void FixedUpdate()
        {
            ++m_FixedSteps;
            if (m_FixedSteps * Time.fixedDeltaTime < 3.0f - 0.001f)
                return;
            Debug.Log("CubeDropper: rest " + Format(transform.position) + " after " + m_FixedSteps);
            Application.Quit();
            m_FixedSteps = int.MinValue;
        }
    }
}
