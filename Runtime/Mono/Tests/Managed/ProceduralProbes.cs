using System.Globalization;
using VelkaEngine;

namespace VelkaTests
{
    // Procedural materials and their textures from a script; each probe
    // answers what it saw, "|"-separated.
    public static class ProceduralProbe
    {
        static string F(float v) { return v.ToString(CultureInfo.InvariantCulture); }
        static string Join(string[] items) { return items == null ? "null" : "[" + string.Join(",", items) + "]"; }
        static string Four(Vector4 v) { return "(" + F(v.x) + ", " + F(v.y) + ", " + F(v.z) + ", " + F(v.w) + ")"; }
        static string Rgba(Color c) { return "(" + F(c.r) + ", " + F(c.g) + ", " + F(c.b) + ", " + F(c.a) + ")"; }

        public static string Describe(ProceduralMaterial m)
        {
            string seen = "";
            foreach (ProceduralPropertyDescription d in m.GetProceduralPropertyDescriptions())
                seen += d.name + ":" + d.label + ":" + d.group + ":" + d.type + ":" + d.hasRange + ":" + F(d.minimum) + ":" + F(d.maximum) + ":" +
                        F(d.step) + ":" + Join(d.enumOptions) + ":" + Join(d.componentLabels) + ";";
            return seen;
        }

        public static string Inputs(ProceduralMaterial m)
        {
            string seen = m.HasProceduralProperty("Roughness") + "|" + m.HasProceduralProperty("roughness");
            m.SetProceduralFloat("Roughness", 0.25f);
            m.SetProceduralFloat("Roughness", 7.0f); // clamped to the range
            Color c; c.r = 0.5f; c.g = 0.25f; c.b = 0.125f; c.a = 1.0f;
            m.SetProceduralColor("Tint", c);
            m.SetProceduralEnum("Mode", 2);
            m.SetProceduralEnum("Mode", 3); // no such item: nothing
            m.SetProceduralBoolean("Glossy", false);
            Vector4 v; v.x = 10; v.y = 12; v.z = 0; v.w = 0;
            m.SetProceduralVector("$outputsize", v);
            m.SetProceduralFloat("Missing", 3.0f);
            seen += "|" + F(m.GetProceduralFloat("Roughness")) + "|" + Rgba(m.GetProceduralColor("Tint")) + "|" + m.GetProceduralEnum("Mode");
            seen += "|" + m.GetProceduralBoolean("Glossy") + "|" + Four(m.GetProceduralVector("$outputsize"));
            seen += "|" + F(m.GetProceduralFloat("Missing")) + "|" + m.GetProceduralEnum("Missing") + "|" + (m.GetProceduralTexture("Pattern") == null);
            m.CacheProceduralProperty("Roughness", true);
            seen += "|" + m.IsProceduralPropertyCached("Roughness") + "|" + m.IsProceduralPropertyCached("Tint");
            return seen;
        }

        public static string Visibility(ProceduralMaterial m)
        {
            string seen = m.IsProceduralPropertyVisible("Tint") + "|" + m.IsProceduralPropertyVisible("Pattern") + "|" +
                          m.IsProceduralPropertyVisible("Mode") + "|" + m.IsProceduralPropertyVisible("Missing");
            m.SetProceduralBoolean("Glossy", false);
            return seen + "|" + m.IsProceduralPropertyVisible("Tint") + "|" + m.IsProceduralPropertyVisible("Pattern");
        }

        public static string Preset(ProceduralMaterial from, ProceduralMaterial to)
        {
            to.preset = from.preset;
            return F(to.GetProceduralFloat("Roughness")) + "|" + to.GetProceduralEnum("Mode") + "|" + to.preset;
        }

        public static string Settings(ProceduralMaterial m)
        {
            string seen = m.cacheSize + "|" + m.animationUpdateRate + "|" + m.isLoadTimeGenerated + "|" + m.loadingBehavior + "|" + m.isReadable;
            m.cacheSize = 0;
            m.animationUpdateRate = 7;
            m.isReadable = true;
            seen += "|" + m.cacheSize + "|" + m.animationUpdateRate + "|" + m.isReadable;
            m.isLoadTimeGenerated = true;
            seen += "|" + m.loadingBehavior;
            m.isLoadTimeGenerated = false;
            seen += "|" + m.loadingBehavior + "|" + m.isLoadTimeGenerated;
            seen += "|" + ProceduralMaterial.isSupported + "|" + ProceduralMaterial.substanceProcessorUsage;
            ProceduralMaterial.substanceProcessorUsage = 2;
            seen += "|" + ProceduralMaterial.substanceProcessorUsage + "|" + m.isCachedDataAvailable;
            return seen;
        }

        public static string Generate(ProceduralMaterial m)
        {
            Color c; c.r = 1.0f; c.g = 0.5f; c.b = 0.0f; c.a = 1.0f;
            m.SetProceduralColor("Tint", c);
            m.RebuildTexturesImmediately();
            string seen = m.isProcessing + "";
            Texture[] textures = m.GetGeneratedTextures();
            seen += "|" + textures.Length + "|" + textures[0].name + "|" + (m.GetGeneratedTexture("Diffuse") == textures[0]) + "|" +
                    (m.GetGeneratedTexture("None") == null);
            ProceduralTexture t = (ProceduralTexture)textures[0];
            seen += "|" + t.GetProceduralOutputType() + "|" + (t.GetProceduralMaterial() == m) + "|" + t.hasAlpha + "|" + t.HasBeenGenerated() +
                    "|" + (int)t.format;
            Color32[] pixels = t.GetPixels32();
            seen += "|" + pixels.Length + "|" + pixels[0].r + "," + pixels[0].g + "," + pixels[0].b + "," + pixels[0].a;
            seen += "|" + pixels[63].r + "," + pixels[63].g + "," + pixels[63].b + "," + pixels[63].a;
            ProceduralMaterial.StopRebuilds();
            return seen;
        }

        public static string Destroyed(ProceduralMaterial m, ProceduralTexture t)
        {
            string seen = "";
            try { bool b = m.isReadable; seen += "no exception"; }
            catch (System.NullReferenceException) { seen += "NullReferenceException"; }
            try { int n = t.GetPixels32().Length; seen += "|no exception"; }
            catch (System.NullReferenceException) { seen += "|NullReferenceException"; }
            return seen;
        }

        public static string PixelCount(ProceduralTexture t) { return "" + t.GetPixels32().Length; }
    }
}
