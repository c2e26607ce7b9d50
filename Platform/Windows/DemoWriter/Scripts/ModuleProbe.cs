using VelkaEngine;

namespace Demo
{
    // Plays the particle system of its object, and after 12 frames logs every
    // particle ("ModuleProbe: particle <i> seed <s> age <a> position <x> <y>
    // <z> velocity <x> <y> <z> color <r> <g> <b> <a>"), then "ModuleProbe:
    // done <n>", and quits.
    public class ModuleProbe : MonoBehaviour
    {
        int frame;

        static string Text(float v) { return v.ToString("R"); }
        static string Text(Vector3 v) { return Text(v.x) + " " + Text(v.y) + " " + Text(v.z); }

        void Start()
        {
            ParticleSystem system = GetComponent<ParticleSystem>();
            if (system != null)
                system.Play();
        }

        void Update()
        {
            if (++frame < 12)
                return;
            ParticleSystem system = GetComponent<ParticleSystem>();
            if (system == null)
            {
                Debug.Log("ModuleProbe: no system");
                Application.Quit();
                return;
            }
            ParticleSystem.Particle[] particles = new ParticleSystem.Particle[system.particleCount];
            int read = system.GetParticles(particles);
            for (int i = 0; i < read; ++i)
            {
                ParticleSystem.Particle p = particles[i];
                Color32 c = p.color;
                Debug.Log("ModuleProbe: particle " + i + " seed " + p.randomSeed + " age " + Text(p.startLifetime - p.lifetime) + " position " +
                          Text(p.position) + " velocity " + Text(p.velocity) + " color " + c.r + " " + c.g + " " + c.b + " " + c.a);
            }
            Debug.Log("ModuleProbe: done " + read);
            Application.Quit();
        }
    }
}
