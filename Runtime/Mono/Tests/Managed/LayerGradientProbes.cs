using System;
using System.Reflection;
using System.Text;
using VelkaEngine;

namespace VelkaTests
{
    // Layer names, sorting layers, gradients and gizmos from a script.
    public static class LayerGradientProbe
    {
        static string F(float f) { return f.ToString("R", System.Globalization.CultureInfo.InvariantCulture); }
        static string C(Color c) { return F(c.r) + " " + F(c.g) + " " + F(c.b) + " " + F(c.a); }

        static string Keys(Gradient g)
        {
            StringBuilder s = new StringBuilder();
            foreach (GradientColorKey k in g.colorKeys)
                s.Append(C(k.color)).Append('@').Append(F(k.time)).Append(';');
            s.Append('/');
            foreach (GradientAlphaKey k in g.alphaKeys)
                s.Append(F(k.alpha)).Append('@').Append(F(k.time)).Append(';');
            return s.ToString();
        }

        static GradientColorKey[] ColorKeys(int count)
        {
            GradientColorKey[] keys = new GradientColorKey[count];
            for (int i = 0; i < count; ++i)
            {
                keys[i].color = new Color { r = 1f, g = i / 8f, b = 0f, a = 0.2f };
                keys[i].time = i / 8f;
            }
            return keys;
        }

        public static string Layers()
        {
            return LayerMask.LayerToName(0) + "|" + LayerMask.LayerToName(8) + "|" + LayerMask.LayerToName(32) + "|" + LayerMask.LayerToName(-1) + "|" +
                   LayerMask.NameToLayer("Water Ne\u0161") + "|" + LayerMask.NameToLayer("nope") + "|" + LayerMask.GetMask("Default", "Water Ne\u0161", "nope");
        }

        public static string SortingLayers()
        {
            SortingLayer[] layers = SortingLayer.layers;
            return layers.Length + "|" + layers[0].id + "|" + layers[0].name + "|" + SortingLayer.IDToName(12345) + "|" +
                   SortingLayer.GetLayerValueFromName("nope") + "|" + SortingLayer.GetLayerValueFromName("") + "|" + SortingLayer.GetLayerValueFromID(12345) + "|" +
                   SortingLayer.NameToID("Default") + "|" + SortingLayer.NameToID("nope") + "|" + SortingLayer.IsValid(0) + "|" + SortingLayer.IsValid(12345);
        }

        public static string Gradients(string what)
        {
            Gradient g = new Gradient();
            try
            {
                switch (what)
                {
                case "new": return Keys(g);
                case "limit":
                    g.colorKeys = ColorKeys(9);
                    string nine = g.colorKeys.Length.ToString();
                    g.colorKeys = ColorKeys(8);
                    return nine + "," + g.colorKeys.Length;
                case "alpha-one":
                    g.SetKeys(ColorKeys(2), new GradientAlphaKey[] { new GradientAlphaKey { alpha = 0.2f, time = 0.25f } });
                    return Keys(g);
                case "evaluate":
                    g.SetKeys(ColorKeys(2), new GradientAlphaKey[] { new GradientAlphaKey { alpha = 1f, time = 0f } });
                    return (C(g.Evaluate(-1f)) == C(g.Evaluate(0f))) + "," + (C(g.Evaluate(2f)) == C(g.Evaluate(1f))) + "," + C(g.Evaluate(1f));
                case "null-arrays":
                    g.colorKeys = null;
                    g.alphaKeys = null;
                    g.SetKeys(ColorKeys(3), null);
                    g.SetKeys(null, new GradientAlphaKey[1]);
                    g.alphaKeys = new GradientAlphaKey[9];
                    return Keys(g);
                case "no-native":
                {
                    FieldInfo field = typeof(Gradient).GetField("m_Ptr", BindingFlags.NonPublic | BindingFlags.Instance);
                    object native = field.GetValue(g);
                    field.SetValue(g, IntPtr.Zero);
                    string result = "";
                    try
                    {
                        // The keys are checked before the native value.
                        g.colorKeys = null;
                        try { g.Evaluate(0.5f); result += "no exception"; }
                        catch (NullReferenceException e) { result += e.GetType().Name + ":" + e.Message; }
                        try { g.colorKeys = ColorKeys(1); result += ",no exception"; }
                        catch (NullReferenceException e) { result += "," + e.Message; }
                    }
                    finally
                    {
                        field.SetValue(g, native);
                    }
                    return result;
                }
                case "gizmos":
                    Gizmos.color = new Color { r = 1f, g = 0f, b = 0f, a = 0.5f };
                    Gizmos.DrawLine(new Vector3(0f, 0f, 0f), new Vector3(1f, 0f, 0f));
                    Gizmos.DrawWireSphere(new Vector3(0f, 0f, 0f), 2f);
                    Gizmos.DrawFrustum(new Vector3(0f, 0f, 0f), 60f, 10f, 0.1f, 1.5f);
                    Gizmos.matrix = Matrix4x4.TRS(new Vector3(1f, 2f, 3f), Quaternion.identity, new Vector3(1f, 1f, 1f));
                    return C(Gizmos.color) + "," + Gizmos.matrix.isIdentity;
                }
            }
            catch (Exception e)
            {
                return e.ToString();
            }
            return "unknown case " + what;
        }
    }
}
