using System;
using System.Globalization;
using VelkaEngine;
using VelkaEngine.Rendering;

namespace VelkaTests
{
    // Render and quality settings from a script; each answers what it saw.
    public static class RenderSettingsProbe
    {
        static string F(float v) { return v.ToString("0.#####", CultureInfo.InvariantCulture); }
        static string C(Color c) { return F(c.r) + " " + F(c.g) + " " + F(c.b) + " " + F(c.a); }
        static Color Gray(float v) { Color c; c.r = v; c.g = v; c.b = v; c.a = 1; return c; }

        public static string Fog(int mode, float density, float start, float end, float red)
        {
            RenderSettings.fog = true;
            RenderSettings.fogMode = (FogMode)mode;
            RenderSettings.fogDensity = density;
            RenderSettings.fogStartDistance = start;
            RenderSettings.fogEndDistance = end;
            Color c = Gray(0.5f);
            c.r = red;
            RenderSettings.fogColor = c;
            return RenderSettings.fog + " " + RenderSettings.fogMode + " " + F(RenderSettings.fogDensity) + " " + F(RenderSettings.fogStartDistance) +
                   " " + F(RenderSettings.fogEndDistance) + "|" + C(RenderSettings.fogColor);
        }

        // The sky colour through both its names: "light after sky|sky after light".
        public static string Ambient()
        {
            RenderSettings.ambientSkyColor = Gray(0.25f);
            string light = C(RenderSettings.ambientLight);
            RenderSettings.ambientLight = Gray(0.75f);
            return light + "|" + C(RenderSettings.ambientSkyColor);
        }

        // Every coefficient of the ambient probe set to value; the first read back.
        public static string AmbientProbe(float value)
        {
            object probe = RenderSettings.ambientProbe;
            foreach (System.Reflection.FieldInfo field in typeof(SphericalHarmonicsL2).GetFields())
                field.SetValue(probe, value);
            RenderSettings.ambientProbe = (SphericalHarmonicsL2)probe;
            return F(RenderSettings.ambientProbe.shr0) + " " + F(RenderSettings.ambientProbe.shb8);
        }

        public static string Skybox(Material material)
        {
            RenderSettings.skybox = material;
            return RenderSettings.skybox == null ? "null" : RenderSettings.skybox.name;
        }

        // A level set by index (-100: increase, -200: decrease), then the
        // current level and two of its settings.
        public static string Level(int index)
        {
            if (index == -100)
                QualitySettings.IncreaseLevel();
            else if (index == -200)
                QualitySettings.DecreaseLevel(true);
            else
                QualitySettings.SetQualityLevel(index, false);
            return QualitySettings.currentLevel + " " + QualitySettings.GetQualityLevel() + " " + QualitySettings.names[QualitySettings.currentLevel] + " " +
                   QualitySettings.masterTextureLimit + " " + QualitySettings.anisotropicFiltering;
        }

        public static string MaxQueuedFrames(int frames)
        {
            QualitySettings.maxQueuedFrames = frames;
            return QualitySettings.maxQueuedFrames.ToString();
        }

        public static string ColorSpaces() { return QualitySettings.desiredColorSpace + " " + QualitySettings.activeColorSpace; }
    }
}
