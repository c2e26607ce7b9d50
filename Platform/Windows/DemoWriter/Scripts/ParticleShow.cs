using VelkaEngine;

namespace Demo
{
    // Places 16 particles of its system on a 4 x 4 grid 0.9 apart around
    // the origin, size 0.4, each in its own opaque colour, in frame 1;
    // saves the screen in frame 3, draws them as copies of a unit quad mesh
    // from frame 4 and saves the screen again in frame 6; from frame 7 draws
    // them stretched along a slow drift through the perspective "Side
    // Camera", saves the screen in frame 9 and quits in frame 11. Frames are
    // counted, so the pictures do not depend on the machine's speed.
    public class ParticleShow : MonoBehaviour
    {
        int frames;

        void Update()
        {
            ++frames;
            if (frames == 1)
            {
                ParticleSystem system = GetComponent<ParticleSystem>();
                ParticleSystem.Particle[] particles = new ParticleSystem.Particle[16];
                for (int i = 0; i < 16; ++i)
                {
                    ParticleSystem.Particle p = particles[i];
                    Vector3 at; at.x = (i % 4 - 1.5f) * 0.9f; at.y = (i / 4 - 1.5f) * 0.9f; at.z = 0;
                    p.position = at;
                    p.size = 0.4f;
                    p.lifetime = 100;
                    p.startLifetime = 100;
                    Color32 c; c.r = (byte)(40 + 13 * i); c.g = (byte)(250 - 11 * i); c.b = (byte)(i % 2 == 0 ? 60 : 200); c.a = 255;
                    p.color = c;
                    particles[i] = p;
                }
                system.SetParticles(particles, 16);
                Debug.Log("ParticleShow: placed " + system.particleCount);
            }
            else if (frames == 3)
                Application.CaptureScreenshot("Particles.png");
            else if (frames == 4)
            {
                // The same squares again, as copies of a unit quad mesh.
                Mesh quad = new Mesh();
                Vector3[] corners = new Vector3[4];
                corners[0].x = -0.5f; corners[0].y = -0.5f;
                corners[1].x = 0.5f; corners[1].y = -0.5f;
                corners[2].x = 0.5f; corners[2].y = 0.5f;
                corners[3].x = -0.5f; corners[3].y = 0.5f;
                quad.vertices = corners;
                quad.triangles = new int[] { 0, 1, 2, 0, 2, 3 };
                ParticleSystemRenderer renderer = GetComponent<ParticleSystemRenderer>();
                renderer.renderMode = ParticleSystemRenderMode.Mesh;
                renderer.mesh = quad;
                Debug.Log("ParticleShow: mesh mode " + renderer.renderMode + " with " + renderer.mesh.vertexCount + " vertices");
            }
            else if (frames == 6)
                Application.CaptureScreenshot("MeshParticles.png");
            else if (frames == 7)
            {
                // Stretched along a slow drift to +x, seen by the perspective camera.
                foreach (Camera camera in FindObjectsOfType<Camera>())
                    camera.enabled = camera.gameObject.name == "Side Camera";
                ParticleSystemRenderer renderer = GetComponent<ParticleSystemRenderer>();
                renderer.renderMode = ParticleSystemRenderMode.Stretch;
                ParticleSystem system = GetComponent<ParticleSystem>();
                ParticleSystem.Particle[] particles = new ParticleSystem.Particle[16];
                int read = system.GetParticles(particles);
                for (int i = 0; i < read; ++i)
                {
                    ParticleSystem.Particle p = particles[i];
                    Vector3 drift; drift.x = 0.01f; drift.y = 0; drift.z = 0;
                    p.velocity = drift;
                    particles[i] = p;
                }
                system.SetParticles(particles, read);
                Debug.Log("ParticleShow: stretched " + read + " length scale " + renderer.lengthScale);
            }
            else if (frames == 9)
                Application.CaptureScreenshot("StretchedParticles.png");
            else if (frames == 11)
                Application.Quit();
        }
    }
}
