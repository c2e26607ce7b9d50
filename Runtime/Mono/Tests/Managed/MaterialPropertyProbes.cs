using System;
using System.Collections.Generic;
using System.Globalization;
using VelkaEngine;

namespace VelkaTests
{
    // Material and global shader properties from a script; each probe
    // answers its rows, "|"-separated.
    public static class MaterialPropertyProbe
    {
        public const string Text = "Shader \"Test/Props\" { Properties { _Color (\"C\", Color) = (1, 1, 1, 1) _Glow (\"G\", Float) = 0.5 " +
                                   "_MainTex (\"T\", 2D) = \"white\" { } } SubShader { Tags { \"RenderType\" = \"Opaque\" } " +
                                   "Pass { Program \"vp\" { SubProgram \"glcore \" { Vector 0 [_Color] \"!!GL3x v\" } } " +
                                   "Program \"fp\" { SubProgram \"glcore \" { \"!!GL3x f\" } } } } }";

        static string F(float f)
        {
            return f.ToString(CultureInfo.InvariantCulture);
        }

        static string Kind(Action call)
        {
            try
            {
                call();
                return "none";
            }
            catch (Exception e)
            {
                return e.GetType().Name;
            }
        }

        static Material s_Made;

        public static Material Made()
        {
            return s_Made;
        }

        public static string Properties(Texture texture)
        {
            Material m = new Material(Text);
            s_Made = m;
            m.name = "Props";
            List<string> rows = new List<string>();
            rows.Add(m.passCount + "," + m.HasProperty("_Glow") + "," + m.HasProperty("_None"));
            m.SetColor("_Color", new Color { r = 0.25f, g = 0.5f, b = 0.75f, a = 1 });
            Color c = m.GetColor(Shader.PropertyToID("_Color"));
            rows.Add(F(c.r) + "," + F(c.g) + "," + F(c.b));
            m.SetFloat("_Glow", 2);
            rows.Add(F(m.GetFloat("_Glow")) + "," + m.GetInt("_Glow"));
            m.SetTexture("_MainTex", texture);
            rows.Add((m.mainTexture == texture) + "");
            m.SetTextureOffset("_MainTex", new Vector2 { x = 0.5f, y = 0.25f });
            m.SetTextureScale("_MainTex", new Vector2 { x = 2, y = 3 });
            rows.Add(F(m.mainTextureOffset.x) + "," + F(m.mainTextureOffset.y) + "," + F(m.mainTextureScale.x) + "," + F(m.mainTextureScale.y));
            m.SetTexture("_MainTex", null);
            rows.Add((m.mainTexture == null) + "");
            Matrix4x4 moved = new Matrix4x4 { m00 = 1, m11 = 1, m22 = 1, m33 = 1, m13 = 4 };
            m.SetMatrix("_Pose", moved);
            rows.Add(F(m.GetMatrix("_Pose").m13));
            m.renderQueue = 3100;
            m.globalIlluminationFlags = MaterialGlobalIlluminationFlags.BakedEmissive;
            rows.Add(m.renderQueue + "," + (int)m.globalIlluminationFlags);
            m.EnableKeyword("B_ON");
            m.EnableKeyword("A_ON");
            m.DisableKeyword("B_ON");
            rows.Add(m.IsKeywordEnabled("A_ON") + "," + m.IsKeywordEnabled("B_ON") + "," + string.Join(" ", m.shaderKeywords));
            m.shaderKeywords = new string[] { "X_ON", "Y_ON" };
            rows.Add(string.Join(" ", m.shaderKeywords));
            rows.Add(m.GetTag("RenderType", false) + "," + m.GetTag("Missing", false, "fallback"));
            m.SetOverrideTag("RenderType", "Transparent");
            rows.Add(m.GetTag("RenderType", false));
            return string.Join("|", rows.ToArray());
        }

        // t is held to 0..1: beyond the ends gives the ends' values.
        public static string Lerps()
        {
            Material a = new Material(Text);
            Material b = new Material(a);
            a.SetFloat("_Glow", 1);
            b.SetFloat("_Glow", 3);
            Material m = new Material(a);
            List<string> rows = new List<string>();
            foreach (float t in new float[] { 0.5f, 2, -1, 0.25f })
            {
                m.Lerp(a, b, t);
                rows.Add(F(m.GetFloat("_Glow")));
            }
            rows.Add(Kind(() => m.Lerp(null, b, 0.5f)) + "," + Kind(() => m.Lerp(a, null, 0.5f)));
            b.SetFloat("_Glow", 9);
            m.CopyPropertiesFromMaterial(b);
            rows.Add(F(m.GetFloat("_Glow")));
            Material gone = new Material(a);
            VelkaEngine.Object.DestroyImmediate(gone);
            gone.CopyPropertiesFromMaterial(null);
            rows.Add(Kind(() => gone.CopyPropertiesFromMaterial(a)) + "," + Kind(() => gone.SetFloat("_Glow", 1)) + "," +
                     Kind(() => new Material((Shader)null)) + "," + Kind(() => new Material((Material)null)));
            return string.Join("|", rows.ToArray());
        }

        public static string Globals(Texture texture)
        {
            Shader.SetGlobalFloat("_GlobalGlow", 7);
            Shader.SetGlobalColor("_GlobalTint", new Color { r = 1, g = 0.5f, b = 0, a = 1 });
            Shader.SetGlobalMatrix("_GlobalPose", new Matrix4x4 { m00 = 2, m11 = 2, m22 = 2, m33 = 1 });
            Shader.SetGlobalTexture("_GlobalTex", texture);
            Shader.SetGlobalTexGenMode("_GlobalTex", 1);
            Shader.SetGlobalTextureMatrixName("_GlobalTex", "_M");
            bool before = Shader.IsKeywordEnabled("NEVER_SEEN");
            Shader.EnableKeyword("NEVER_SEEN");
            Shader.globalMaximumLOD = 300;
            return before + "," + Shader.IsKeywordEnabled("NEVER_SEEN") + "|" + Shader.globalMaximumLOD + "|" + (Shader.Find(null) == null);
        }
    }
}
