using VelkaEngine;

namespace Demo
{
    // Rides a falling 2D box above an edge collider: logs every collision
    // enter and exit it gets and, after 150 fixed steps, its position and
    // how many messages of each kind it counted. The "Ghost" ignores its
    // pair with the edge (its parent) first and falls through; the
    // "Lander" quits after its report. One fixed step a frame.
    public class EdgeLander : MonoBehaviour
    {
        int m_FixedSteps;
        int m_Enters, m_Stays, m_Exits;
        Rigidbody2D m_Body;

        void Awake()
        {
            Time.captureFramerate = 50;
            m_Body = GetComponent<Rigidbody2D>();
            if (gameObject.name == "Ghost")
                Physics2D.IgnoreCollision(GetComponent<Collider2D>(), transform.parent.GetComponent<EdgeCollider2D>());
        }

        void OnCollisionEnter2D(Collision2D collision)
        {
            ++m_Enters;
            Vector2 normal = collision.contacts.Length > 0 ? collision.contacts[0].normal : new Vector2();
            Debug.Log("EdgeLander: " + gameObject.name + " enter " + collision.collider.gameObject.name + " " +
                      collision.collider.GetType().Name + " normal " + normal.x.ToString("F4") + " " + normal.y.ToString("F4") +
                      " contacts " + collision.contacts.Length + " step " + m_FixedSteps);
        }

        void OnCollisionStay2D(Collision2D collision) { ++m_Stays; }

        void OnCollisionExit2D(Collision2D collision)
        {
            ++m_Exits;
            Debug.Log("EdgeLander: " + gameObject.name + " exit " + collision.collider.gameObject.name);
        }

        void FixedUpdate()
        {
            ++m_FixedSteps;
            if (m_FixedSteps != 151)
                return;
            Vector2 p = m_Body.position;
            Debug.Log("EdgeLander: " + gameObject.name + " at " + p.x.ToString("F6") + " " + p.y.ToString("F6") + " enters " + m_Enters +
                      " stays " + m_Stays + " exits " + m_Exits + " touching " + m_Body.IsTouchingLayers());
            if (gameObject.name == "Lander")
                Application.Quit();
        }
    }
}
