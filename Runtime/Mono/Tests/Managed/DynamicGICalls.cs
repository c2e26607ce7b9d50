using System.Globalization;
using VelkaEngine;

namespace VelkaTests
{
    // DynamicGI from a script; each call answers what the script read back.
    public static class DynamicGICalls
    {
        static string F(float value) { return value.ToString("0.###", CultureInfo.InvariantCulture); }

        // Sets the scale and threshold, updates the environment, reads all back.
        public static string SetAndRead(float scale, float threshold, bool synchronous)
        {
            DynamicGI.indirectScale = scale;
            DynamicGI.updateThreshold = threshold;
            DynamicGI.synchronousMode = synchronous;
            DynamicGI.UpdateEnvironment();
            return F(DynamicGI.indirectScale) + " " + F(DynamicGI.updateThreshold) + " " + DynamicGI.synchronousMode;
        }

        // "ok", or the exception's type name.
        public static string UpdateMaterials(Renderer renderer)
        {
            try
            {
                DynamicGI.SetEmissive(renderer, new Color { r = 1, g = 0.5f, b = 0, a = 1 });
                DynamicGI.UpdateMaterialsForRenderer(renderer);
                return "ok";
            }
            catch (System.Exception e)
            {
                return e.GetType().Name;
            }
        }
    }
}
