using VelkaEngine;

namespace Demo
{
    // Rides one of the dropped rigidbodies: logs each collision it enters
    // and, once it has stayed still for restFrames frames in a row, where it
    // came to rest. Game time runs at one fixed step a frame, so the frames
    // are the same in every run.
    public class Body : MonoBehaviour
    {
        public int restFrames = 10;

        Rigidbody body;
        int stillFrames;
        int collisions;

        // Still since restFrames frames: the director's count of bodies at rest reads it.
        public bool atRest { get { return stillFrames >= restFrames; } }

        static string Format(Vector3 v)
        {
            return "(" + v.x.ToString("F3") + ", " + v.y.ToString("F3") + ", " + v.z.ToString("F3") + ")";
        }

        void Awake()
        {
            body = GetComponent<Rigidbody>();
            Debug.Log(name + ": Awake - dropped from " + Format(transform.position) + ", mass " + Text.Number(body.mass));
        }

        void OnCollisionEnter(Collision collision)
        {
            ++collisions;
            Debug.Log(name + ": OnCollisionEnter " + collision.collider.gameObject.name + " in frame " + Time.frameCount + " at " +
                      Text.Number(Text.Length(collision.relativeVelocity)) + " m/s");
        }

        void FixedUpdate()
        {
            bool still = Text.Length(body.velocity) < 0.05f && Text.Length(body.angularVelocity) < 0.25f;
            stillFrames = still ? stillFrames + 1 : 0;
            if (stillFrames == restFrames)
                Debug.Log(name + ": at rest in frame " + Time.frameCount + " at " + Format(transform.position) + " after " + collisions +
                          " collisions");
        }
    }
}
