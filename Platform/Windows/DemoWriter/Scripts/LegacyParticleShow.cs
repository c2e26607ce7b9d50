using VelkaEngine;

namespace Demo
{
    // Writes three legacy particles (red, green, blue, size 0.5, at x =
    // -0.8, 0 and 0.8) into the emitter of its object in the first frame,
    // saves the screen in frame 3 and quits in frame 5. Frames are counted,
    // so the picture does not depend on the machine's speed.
    public class LegacyParticleShow : MonoBehaviour
    {
        int frames;

        static Particle At(float x, float r, float g, float b)
        {
            Particle p = new Particle();
            Vector3 position; position.x = x; position.y = 0; position.z = 0;
            Color color; color.r = r / 255f; color.g = g / 255f; color.b = b / 255f; color.a = 1;
            p.position = position;
            p.size = 0.5f;
            p.energy = 100f;
            p.startEnergy = 100f;
            p.color = color;
            return p;
        }

        void Update()
        {
            ++frames;
            if (frames == 1)
            {
                ParticleEmitter emitter = GetComponent<ParticleEmitter>();
                if (emitter == null)
                {
                    Debug.Log("LegacyParticleShow: no emitter");
                    return;
                }
                emitter.particles = new Particle[] { At(-0.8f, 230, 40, 20), At(0f, 30, 200, 60), At(0.8f, 50, 70, 240) };
                Debug.Log("LegacyParticleShow: wrote " + emitter.particleCount);
            }
            else if (frames == 3)
                Application.CaptureScreenshot("LegacyParticles.png");
            else if (frames == 5)
                Application.Quit();
        }
    }
}
