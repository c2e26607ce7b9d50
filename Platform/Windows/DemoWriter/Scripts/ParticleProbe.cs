using VelkaEngine;

namespace Demo
{
    // Lets the particle system of its object play for 12 frames, logs what
    // scripts see of it ("ParticleProbe: count <n> read <m> lifetime <s>
    // playing <b>"), emits 5 more ("ParticleProbe: after emit <n>") and quits.
    public class ParticleProbe : MonoBehaviour
    {
        int frame;

        void Update()
        {
            if (++frame < 12)
                return;
            ParticleSystem system = GetComponent<ParticleSystem>();
            if (system == null)
            {
                Debug.Log("ParticleProbe: no system");
                Application.Quit();
                return;
            }
            ParticleSystem.Particle[] particles = new ParticleSystem.Particle[4];
            int read = system.GetParticles(particles);
            Debug.Log("ParticleProbe: count " + system.particleCount + " read " + read + " lifetime " + particles[0].startLifetime +
                      " playing " + system.isPlaying);
            system.Emit(5);
            Debug.Log("ParticleProbe: after emit " + system.particleCount);
            Application.Quit();
        }
    }
}
