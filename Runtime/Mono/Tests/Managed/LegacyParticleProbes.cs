using System;
using VelkaEngine;

namespace VelkaTests
{
    // The legacy particle classes from a script; each answer lists what
    // reads back, separated by "|".
    public static class LegacyParticleProbe
    {
        static Vector3 V(float x, float y, float z) { Vector3 v; v.x = x; v.y = y; v.z = z; return v; }
        static Color C(float r, float g, float b, float a) { Color c; c.r = r; c.g = g; c.b = b; c.a = a; return c; }
        static string Raised(Action action)
        {
            try { action(); return "none"; }
            catch (Exception e) { return e.GetType().Name + ":" + e.Message; }
        }

        // Clamped and plain settings, then the particle array.
        public static string Emitter(ParticleEmitter emitter)
        {
            emitter.minSize = -1f;
            emitter.maxSize = 2f;
            emitter.minEnergy = -3f;
            emitter.maxEnergy = 4f;
            emitter.minEmission = -5f;
            emitter.maxEmission = 6f;
            emitter.rndAngularVelocity = -7f;
            emitter.angularVelocity = -8f;
            emitter.emitterVelocityScale = -0.5f;
            emitter.worldVelocity = V(1, 2, 3);
            emitter.localVelocity = V(4, 5, 6);
            emitter.rndVelocity = V(7, 8, 9);
            emitter.useWorldSpace = false;
            emitter.rndRotation = true;
            emitter.emit = false;
            emitter.enabled = false;
            string settings = emitter.minSize + "|" + emitter.maxSize + "|" + emitter.minEnergy + "|" + emitter.maxEnergy + "|" +
                              emitter.minEmission + "|" + emitter.maxEmission + "|" + emitter.rndAngularVelocity + "|" +
                              emitter.angularVelocity + "|" + emitter.emitterVelocityScale + "|" + emitter.worldVelocity.y + "|" +
                              emitter.localVelocity.z + "|" + emitter.rndVelocity.x + "|" + emitter.useWorldSpace + "|" +
                              emitter.rndRotation + "|" + emitter.emit + "|" + emitter.enabled;

            Particle[] many = new Particle[20000];
            for (int i = 0; i < many.Length; ++i)
            {
                many[i].energy = 1f;
                many[i].startEnergy = 1f;
                many[i].size = 1f;
            }
            many[0].rotation = 180f;
            many[0].angularVelocity = 90f;
            many[0].color = C(2f, -1f, 0.5f, float.NaN);
            emitter.particles = many;
            int kept = emitter.particleCount;
            Particle first = emitter.particles[0];
            emitter.ClearParticles();
            int cleared = emitter.particleCount;
            return settings + "|" + kept + "|" + first.rotation + "|" + first.angularVelocity + "|" + first.color.r + "|" + first.color.g +
                   "|" + Math.Round(first.color.b, 3) + "|" + first.color.a + "|" + cleared + "|" +
                   Raised(() => emitter.particles = null).Split(':')[0];
        }

        // Emit(10) into 16245 leaves 16250; one emitted particle's colour.
        public static string Emit(ParticleEmitter emitter)
        {
            emitter.particles = new Particle[0];
            emitter.Emit(V(1, 2, 3), V(0, 1, 0), 0.5f, 2f, C(2f, 0.5f, -1f, 1f), 180f, 0f);
            Particle p = emitter.particles[0];
            string one = emitter.particleCount + "|" + p.position.z + "|" + p.energy + "|" + p.rotation + "|" + p.color.r + "|" +
                         Math.Round(p.color.g, 3) + "|" + p.color.b;
            Particle[] full = new Particle[16245];
            for (int i = 0; i < full.Length; ++i)
                full[i].energy = 1f;
            emitter.particles = full;
            emitter.Emit(10);
            int capped = emitter.particleCount;
            emitter.Emit(0);
            emitter.Emit(-4);
            return one + "|" + capped + "|" + emitter.particleCount;
        }

        public static string Animator(ParticleAnimator animator)
        {
            animator.doesAnimateColor = false;
            animator.worldRotationAxis = V(0, 1, 0);
            animator.localRotationAxis = V(1, 0, 0);
            animator.sizeGrow = -1f;
            animator.rndForce = V(0, 0, 2);
            animator.force = V(0, -9, 0);
            animator.damping = 0.5f;
            animator.autodestruct = true;
            Color[] colors = new Color[5];
            for (int i = 0; i < 5; ++i)
                colors[i] = C(i / 4f, 2f, -1f, 1f);
            animator.colorAnimation = colors;
            string wrong = Raised(() => animator.colorAnimation = new Color[4]);
            string missing = Raised(() => animator.colorAnimation = null);
            Color[] back = animator.colorAnimation;
            return animator.doesAnimateColor + "|" + animator.worldRotationAxis.y + "|" + animator.localRotationAxis.x + "|" +
                   animator.sizeGrow + "|" + animator.rndForce.z + "|" + animator.force.y + "|" + animator.damping + "|" +
                   animator.autodestruct + "|" + back.Length + "|" + back[4].r + "|" + back[1].r + "|" + back[0].g + "|" + back[0].b +
                   "|" + wrong + "|" + missing.Split(':')[0];
        }

        public static string Renderer(ParticleRenderer renderer)
        {
            renderer.particleRenderMode = ParticleRenderMode.SortedBillboard;
            renderer.lengthScale = 3f;
            renderer.velocityScale = 0.25f;
            renderer.cameraVelocityScale = 0.5f;
            renderer.maxParticleSize = 0.75f;
            renderer.uvAnimationXTile = 0;
            int xZero = renderer.uvAnimationXTile;
            renderer.uvAnimationXTile = 2;
            renderer.uvAnimationYTile = 2;
            renderer.uvAnimationCycles = -1f;
            Rect[] tiles = renderer.uvTiles;
            string read = tiles.Length + "|" + tiles[1].m_XMin + "|" + tiles[1].m_YMin + "|" + tiles[2].m_Width;
            tiles[0].m_XMin = 9f;
            int afterCopyChange = (int)renderer.uvTiles[0].m_XMin;
            renderer.uvTiles = new Rect[3];
            int set = renderer.uvTiles.Length;
            string missing = Raised(() => renderer.uvTiles = null).Split(':')[0];
            return (int)renderer.particleRenderMode + "|" + renderer.lengthScale + "|" + renderer.velocityScale + "|" +
                   renderer.cameraVelocityScale + "|" + renderer.maxParticleSize + "|" + xZero + "|" + renderer.uvAnimationCycles + "|" +
                   read + "|" + afterCopyChange + "|" + set + "|" + missing;
        }

        public static string Destroyed(ParticleEmitter emitter, ParticleAnimator animator, ParticleRenderer renderer)
        {
            return Raised(() => emitter.Emit(1)).Split(':')[0] + "|" + Raised(() => { float d = animator.damping; }).Split(':')[0] + "|" +
                   Raised(() => renderer.uvAnimationXTile = 2).Split(':')[0];
        }
    }
}
