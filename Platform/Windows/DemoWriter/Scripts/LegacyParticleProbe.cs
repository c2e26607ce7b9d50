using VelkaEngine;

namespace Demo
{
    // Fixes the frame time at 1/50 s, lets the legacy emitter of its object
    // run 12 frames, logs its particles ("LegacyParticleProbe: count <n>
    // frames <f>", then "LegacyParticleProbe: particle <i> energy <e> start
    // <s> color <r> <g> <b> <a>" with colour bytes) and quits.
    public class LegacyParticleProbe : MonoBehaviour
    {
        int frame;

        void Awake() { Time.captureFramerate = 50; }

        static int Byte(float channel) { return (int)(channel * 255f + 0.5f); }

        void Update()
        {
            if (++frame < 12)
                return;
            ParticleEmitter emitter = GetComponent<ParticleEmitter>();
            if (emitter == null)
            {
                Debug.Log("LegacyParticleProbe: no emitter");
                Application.Quit();
                return;
            }
            Particle[] particles = emitter.particles;
            Debug.Log("LegacyParticleProbe: count " + emitter.particleCount + " frames " + frame);
            for (int i = 0; i < particles.Length; ++i)
            {
                Color c = particles[i].color;
                Debug.Log("LegacyParticleProbe: particle " + i + " energy " + particles[i].energy.ToString("R") + " start " +
                          particles[i].startEnergy.ToString("R") + " color " + Byte(c.r) + " " + Byte(c.g) + " " + Byte(c.b) + " " +
                          Byte(c.a));
            }
            Application.Quit();
        }
    }
}
