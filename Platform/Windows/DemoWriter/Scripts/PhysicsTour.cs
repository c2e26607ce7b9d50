using VelkaEngine;

namespace Demo
{
    // Rides a rigidbody cube dropped onto a box: ignores the layer pair 8 and
    // 9, makes a character controller "Walker" and a hinged "Door", logs the
    // cube's landing, a downward ray's hit every ten fixed steps and the
    // velocity an explosion below the cube gives it, walks the controller
    // with SimpleMove, and after 60 fixed steps logs the walker's grounded
    // state and the hinge's angle; then quits.
    public class PhysicsTour : MonoBehaviour
    {
        int m_Steps;
        bool m_Landed;
        CharacterController m_Walker;
        HingeJoint m_Hinge;

        void Awake()
        {
            Time.captureFramerate = 50;
            Physics.IgnoreLayerCollision(8, 9);
            Debug.Log("PhysicsTour: ignored " + Physics.GetIgnoreLayerCollision(9, 8) + " " + Physics.GetIgnoreLayerCollision(8, 10));
            GameObject walker = new GameObject("Walker");
            walker.transform.position = new Vector3(5, 1.5f, 0);
            m_Walker = walker.AddComponent<CharacterController>();
            GameObject door = new GameObject("Door");
            door.transform.position = new Vector3(-5, 3, 0);
            door.AddComponent<BoxCollider>();
            door.AddComponent<Rigidbody>();
            m_Hinge = door.AddComponent<HingeJoint>();
            m_Hinge.axis = new Vector3(0, 0, 1);
            m_Hinge.anchor = new Vector3(0.5f, 0.5f, 0);
        }

        void OnCollisionEnter(Collision collision)
        {
            if (m_Landed)
                return;
            m_Landed = true;
            Debug.Log("PhysicsTour: landed on " + collision.collider.gameObject.name + " at step " + m_Steps);
        }

        void FixedUpdate()
        {
            ++m_Steps;
            RaycastHit hit;
            bool any = Physics.Raycast(new Vector3(0, 10, 0), new Vector3(0, -1, 0), out hit);
            if (m_Steps % 10 == 0)
                Debug.Log("PhysicsTour: step " + m_Steps + " ray " + any + " " + (any ? hit.collider.gameObject.name : "none") + " " +
                          hit.distance.ToString("F3"));
            bool grounded = m_Walker.SimpleMove(new Vector3(1, 0, 0));
            Rigidbody body = GetComponent<Rigidbody>();
            if (m_Steps == 52)
            {
                Vector3 below = transform.position;
                below.y -= 2;
                body.AddExplosionForce(10, below, 5, 0, ForceMode.VelocityChange);
            }
            if (m_Steps == 53)
                Debug.Log("PhysicsTour: exploded " + body.velocity.y.ToString("F2"));
            if (m_Steps < 60)
                return;
            Debug.Log("PhysicsTour: walker grounded " + grounded + " " + m_Walker.isGrounded + " x " + m_Walker.transform.position.x.ToString("F2") +
                      " hinge angle " + m_Hinge.angle.ToString("F1"));
            Application.Quit();
            m_Steps = int.MinValue;
        }
    }
}
