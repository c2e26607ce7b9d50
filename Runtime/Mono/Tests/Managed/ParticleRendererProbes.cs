using System;
using VelkaEngine;

namespace VelkaTests
{
    // The particle renderer's calls from a script; each probe answers what
    // it read back.
    public static class ParticleRendererProbe
    {
        // Sets each size and stretch value to value, and answers the four
        // read back in order: maxParticleSize, lengthScale, velocityScale,
        // cameraVelocityScale.
        public static string SetScales(ParticleSystemRenderer renderer, float value)
        {
            renderer.maxParticleSize = value;
            renderer.lengthScale = value;
            renderer.velocityScale = value;
            renderer.cameraVelocityScale = value;
            return renderer.maxParticleSize + "|" + renderer.lengthScale + "|" + renderer.velocityScale + "|" + renderer.cameraVelocityScale;
        }

        public static string SetModeAndMesh(ParticleSystemRenderer renderer, Mesh mesh)
        {
            renderer.renderMode = ParticleSystemRenderMode.Mesh;
            renderer.mesh = mesh;
            return renderer.renderMode + "|" + (renderer.mesh == null ? "null" : renderer.mesh.name);
        }

        public static string CallWithoutNative(ParticleSystemRenderer renderer)
        {
            try
            {
                return "read " + renderer.lengthScale;
            }
            catch (NullReferenceException)
            {
                return "NullReferenceException";
            }
        }
    }
}
