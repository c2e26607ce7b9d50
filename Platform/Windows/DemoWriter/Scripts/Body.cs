using VelkaEngine;

namespace Demo
{
    // Rides one of the dropped rigidbodies: logs each collision it enters
    // and knocks on the body's own 3D audio source (with sparks, also a
    // burst of them where it lands) and, once it has stayed
    // still for restFrames frames in a row, where it came to rest; with
    // sparks, how many are alive in the last frame. Game time runs at one
    // fixed step a frame, so the frames are the same in every run.
    public class Body : MonoBehaviour
    {
        public int restFrames = 10;
        public ParticleSystem sparks;
        public int sparksPerCollision;
        public int lastFrame;

        // 40 ms of noise dying away: a knock that every collision plays.
        static AudioClip knock;

        Rigidbody body;
        AudioSource voice;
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
            voice = GetComponent<AudioSource>();
            if (knock == null)
            {
                const int rate = 44100, length = rate / 25;
                float[] samples = new float[length];
                uint noise = 166;
                for (int i = 0; i < length; ++i)
                {
                    noise = noise * 1664525u + 1013904223u;
                    float decay = 1.0f - (float)i / length;
                    samples[i] = 0.6f * decay * decay * ((noise >> 8) / 8388608.0f - 1.0f);
                }
                knock = AudioClip.Create("Knock", length, 1, rate, false);
                knock.SetData(samples, 0);
            }
            Debug.Log(name + ": Awake - dropped from " + Format(transform.position) + ", mass " + Text.Number(body.mass));
        }

        void OnCollisionEnter(Collision collision)
        {
            ++collisions;
            if (voice != null)
                voice.PlayOneShot(knock);
            Debug.Log(name + ": OnCollisionEnter " + collision.collider.gameObject.name + " in frame " + Time.frameCount + " at " +
                      Text.Number(Text.Length(collision.relativeVelocity)) + " m/s, a knock at dsp " + AudioSettings.dspTime.ToString("F3"));
            if (sparks == null)
                return;
            if (!sparks.isPlaying)
                sparks.Play();
            sparks.Emit(sparksPerCollision);
            Debug.Log(name + ": a burst of " + sparksPerCollision + " sparks in frame " + Time.frameCount + ", " + sparks.particleCount +
                      " alive");
        }

        void Update()
        {
            if (sparks != null && Time.frameCount == lastFrame)
                Debug.Log(name + ": frame " + lastFrame + " - " + sparks.particleCount + " sparks alive");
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
