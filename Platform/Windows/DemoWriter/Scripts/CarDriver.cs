using VelkaEngine;

namespace Demo
{
    // Drives a car on four wheel colliders: the two rear wheels get a
    // constant motor torque for two seconds of fixed steps; then it logs the
    // car's forward speed, the rear wheels' rpm and a front wheel's ground
    // hit and quits. Game time runs
    // at one fixed step a frame.
    public class CarDriver : MonoBehaviour
    {
        const float MotorTorque = 200.0f;
        int m_FixedSteps;
        WheelCollider[] m_Wheels;

        void Awake()
        {
            Time.captureFramerate = 50;
            m_Wheels = GetComponentsInChildren<WheelCollider>();
        }

        void FixedUpdate()
        {
            if (m_FixedSteps < 0)
                return;
            if (m_FixedSteps == 0)
                Debug.Log("CarDriver: wheels " + m_Wheels.Length);
            foreach (WheelCollider wheel in m_Wheels)
                if (wheel.gameObject.name.StartsWith("Rear"))
                    wheel.motorTorque = MotorTorque;
            ++m_FixedSteps;
            if (m_FixedSteps * Time.fixedDeltaTime < 2.0f - 0.001f)
                return;
            Rigidbody body = GetComponent<Rigidbody>();
            // It starts facing +z and nothing steers it.
            float speed = body.velocity.z;
            float rpm = 0.0f;
            foreach (WheelCollider wheel in m_Wheels)
                if (wheel.gameObject.name.StartsWith("Rear"))
                    rpm += wheel.rpm * 0.5f;
            Debug.Log("CarDriver: speed " + speed.ToString("F4") + " rpm " + rpm.ToString("F4") + " grounded " + m_Wheels[0].isGrounded);
            WheelHit hit;
            bool touching = m_Wheels[0].GetGroundHit(out hit);
            Debug.Log("CarDriver: hit " + touching + " on " + (hit.collider != null ? hit.collider.gameObject.name : "nothing") + " force "
                      + hit.force.ToString("F2") + " normal " + hit.normal.y.ToString("F3") + " point " + hit.point.y.ToString("F3")
                      + " forward " + hit.forwardDir.z.ToString("F3"));
            Application.Quit();
            m_FixedSteps = int.MinValue;
        }
    }
}
