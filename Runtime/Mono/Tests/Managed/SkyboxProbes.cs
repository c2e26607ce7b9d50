using VelkaEngine;

namespace VelkaTests
{
    // Skybox.material and GL.ClearWithSkybox from a script; each probe
    // answers what the script saw.
    public static class SkyboxProbe
    {
        static string NameOf(Material material) { return material == null ? "null" : material.name; }

        // The material before, after setting own, and after setting null.
        public static string Materials(Skybox skybox, Material own)
        {
            string before = NameOf(skybox.material);
            skybox.material = own;
            string set = NameOf(skybox.material);
            skybox.material = null;
            return before + "|" + set + "|" + NameOf(skybox.material);
        }

        public static string SetMaterial(Skybox skybox, Material own)
        {
            skybox.material = own;
            return NameOf(skybox.material);
        }

        public static string ClearWithDepth(Camera camera)
        {
            GL.ClearWithSkybox(true, camera);
            return "done";
        }

        public static string ClearKeepingDepth(Camera camera)
        {
            GL.ClearWithSkybox(false, camera);
            return "done";
        }
    }
}
