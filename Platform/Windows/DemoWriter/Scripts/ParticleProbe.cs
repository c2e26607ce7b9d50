using VelkaEngine;

namespace Demo
{
    // Lets the particle system of its object play for 12 frames, logs what
    // scripts see of it ("ParticleProbe: count <n> read <m> lifetime <s>
    // playing <b>"), emits 5 more ("ParticleProbe: after emit <n>"), 0 and
    // -3 ("after nothing <n>"), sets back the 4 it read with one spent ("set
    // <n>"), simulates ten cycles from a restart ("simulated <n> paused <b>
    // playing <b>") and quits.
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
            system.Emit(0);
            system.Emit(-3);
            Debug.Log("ParticleProbe: after nothing " + system.particleCount);
            // A record past its lifetime is removed as it is set.
            ParticleSystem.Particle spent = particles[1];
            spent.lifetime = -1.0f;
            particles[1] = spent;
            system.SetParticles(particles, -1);
            Debug.Log("ParticleProbe: set " + system.particleCount);
            system.Simulate(10.0f * system.duration, true, true);
            Debug.Log("ParticleProbe: simulated " + system.particleCount + " paused " + system.isPaused + " playing " + system.isPlaying);
            Application.Quit();
        }
    }
}
