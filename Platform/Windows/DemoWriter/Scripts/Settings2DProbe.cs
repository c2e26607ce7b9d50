using VelkaEngine;

namespace Demo
{
    // Sets the 2D settings and logs what they read back, then rides a box
    // dropped onto an edge: logs the landing, sleeps the box after 45 fixed
    // steps and wakes it one step later, and after 60 steps logs where it
    // rests and quits. On the "Breaker" it destroys its own rigidbody inside
    // the landing's message instead (immediately is refused there) and logs
    // what a call on it raises once it is gone. One fixed step a frame.
    public class Settings2DProbe : MonoBehaviour
    {
        int m_FixedSteps;
        Rigidbody2D m_Body;
        bool m_Destroying;

        bool IsBreaker { get { return gameObject.name == "Breaker"; } }

        void Awake()
        {
            m_Body = GetComponent<Rigidbody2D>();
            if (IsBreaker)
                return;
            Time.captureFramerate = 50;
            Vector2 gravity; gravity.x = 0; gravity.y = -20;
            Physics2D.gravity = gravity;
            Physics2D.velocityIterations = 12;
            Physics2D.positionIterations = 0;
            Physics2D.IgnoreLayerCollision(8, 9);
            Debug.Log("Settings2DProbe: gravity " + Physics2D.gravity.y.ToString("F2") + " iterations " + Physics2D.velocityIterations + " " +
                      Physics2D.positionIterations + " ignored 8 9 " + Physics2D.GetIgnoreLayerCollision(9, 8) + " 8 10 " +
                      Physics2D.GetIgnoreLayerCollision(8, 10));
        }

        void OnCollisionEnter2D(Collision2D collision)
        {
            if (IsBreaker)
            {
                // Refused inside a contact message; the deferred form goes ahead.
                DestroyImmediate(m_Body);
                Destroy(m_Body);
                m_Destroying = true;
                return;
            }
            Debug.Log("Settings2DProbe: landed on " + collision.collider.gameObject.name + " step " + m_FixedSteps);
        }

        void FixedUpdate()
        {
            if (IsBreaker)
            {
                if (m_Destroying && !m_Body)
                {
                    m_Destroying = false;
                    string raised = "nothing";
                    Vector2 v = new Vector2();
                    try { m_Body.velocity = v; } catch (System.NullReferenceException e) { raised = e.GetType().Name; }
                    Debug.Log("Settings2DProbe: Breaker destroyed its body, raised " + raised);
                }
                return;
            }
            ++m_FixedSteps;
            if (m_FixedSteps == 45)
            {
                m_Body.Sleep();
                Debug.Log("Settings2DProbe: asleep " + m_Body.IsSleeping() + " velocity " + m_Body.velocity.x.ToString("F4") + " " + m_Body.velocity.y.ToString("F4"));
            }
            else if (m_FixedSteps == 46)
            {
                m_Body.WakeUp();
                Debug.Log("Settings2DProbe: awake " + m_Body.IsAwake());
            }
            else if (m_FixedSteps == 60)
            {
                Debug.Log("Settings2DProbe: at " + m_Body.position.y.ToString("F4") + " touching " + m_Body.IsTouchingLayers());
                Application.Quit();
            }
        }
    }
}
