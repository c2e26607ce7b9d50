using VelkaEngine;

namespace Demo
{
    // On a particle system: logs each OnParticleCollision with what
    // GetCollisionEvents reads for the other object ("SparkProbe: <name> hit
    // <other> events <n> safe <m> collider <name> normal <y>"), and after 12
    // frames every particle ("SparkProbe: <name> particle <i> age <a>
    // position <x> <y> <z> velocity <x> <y> <z>") and "SparkProbe: <name>
    // done <n> messages <m>". Elsewhere: logs "SparkProbe: <name> heard
    // <other>" for each message and quits after 14 frames.
    public class SparkProbe : MonoBehaviour
    {
        int frame;
        int messages;

        static string Text(float v) { return v.ToString("R"); }
        static string Text(Vector3 v) { return Text(v.x) + " " + Text(v.y) + " " + Text(v.z); }

        void OnParticleCollision(GameObject other)
        {
            ++messages;
            ParticleSystem system = GetComponent<ParticleSystem>();
            if (system == null)
            {
                Debug.Log("SparkProbe: " + name + " heard " + other.name);
                return;
            }
            ParticleCollisionEvent[] events = new ParticleCollisionEvent[system.GetSafeCollisionEventSize()];
            int n = system.GetCollisionEvents(other, events);
            string first = "";
            if (n > 0)
            {
                Collider collider = events[0].collider;
                first = " collider " + (collider != null ? collider.name : "null") + " normal " + Text(events[0].normal.y);
            }
            Debug.Log("SparkProbe: " + name + " hit " + other.name + " events " + n + " safe " + events.Length + first);
        }

        void Update()
        {
            ++frame;
            ParticleSystem system = GetComponent<ParticleSystem>();
            if (system == null)
            {
                if (frame == 14)
                    Application.Quit();
                return;
            }
            if (frame != 12)
                return;
            ParticleSystem.Particle[] particles = new ParticleSystem.Particle[system.particleCount];
            int read = system.GetParticles(particles);
            for (int i = 0; i < read; ++i)
            {
                ParticleSystem.Particle p = particles[i];
                Debug.Log("SparkProbe: " + name + " particle " + i + " age " + Text(p.startLifetime - p.lifetime) + " position " + Text(p.position) +
                          " velocity " + Text(p.velocity));
            }
            Debug.Log("SparkProbe: " + name + " done " + read + " messages " + messages);
        }
    }
}
