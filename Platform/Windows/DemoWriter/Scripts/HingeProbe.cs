using VelkaEngine;

namespace Demo
{
    // Drives the "Bob"'s hinge against its upper limit with a motor, then,
    // after 200 fixed steps, casts a ray down onto the edge and logs the hit,
    // the joint's angle and limit state and its reaction force. One fixed
    // step a frame.
    public class HingeProbe : MonoBehaviour
    {
        int m_FixedSteps;
        HingeJoint2D m_Hinge;

        void Awake()
        {
            Time.captureFramerate = 50;
            m_Hinge = GetComponent<HingeJoint2D>();
            JointAngleLimits2D limits = new JointAngleLimits2D();
            limits.min = 0;
            limits.max = 30;
            m_Hinge.limits = limits;
            JointMotor2D motor = new JointMotor2D();
            motor.motorSpeed = 90;
            motor.maxMotorTorque = 1000;
            m_Hinge.motor = motor;
        }

        void FixedUpdate()
        {
            ++m_FixedSteps;
            if (m_FixedSteps != 200)
                return;
            Vector2 origin; origin.x = 3; origin.y = 4;
            Vector2 down; down.x = 0; down.y = -1;
            RaycastHit2D hit = Physics2D.Raycast(origin, down);
            Vector2 force = m_Hinge.GetReactionForce(Time.fixedDeltaTime);
            Debug.Log("HingeProbe: hit " + (hit ? hit.collider.gameObject.name : "nothing") + " distance " + hit.distance.ToString("F4") +
                      " angle " + m_Hinge.jointAngle.ToString("F4") + " limit " + m_Hinge.limitState + " reaction " +
                      force.x.ToString("F4") + " " + force.y.ToString("F4") + " mass " + GetComponent<Rigidbody2D>().mass.ToString("F4") +
                      " none " + m_Hinge.GetReactionForce(0).x.ToString("F4"));
            Application.Quit();
        }
    }
}
