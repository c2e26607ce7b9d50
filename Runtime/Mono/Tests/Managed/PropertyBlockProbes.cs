using System;
using System.Collections.Generic;
using System.Globalization;
using System.Reflection;
using VelkaEngine;

namespace VelkaTests
{
    // Material property blocks filled and read from a script; each probe
    // answers its rows, "|"-separated.
    public static class PropertyBlockProbe
    {
        static string F(float f)
        {
            return f.ToString(CultureInfo.InvariantCulture);
        }

        static string Raised(Action call)
        {
            try
            {
                call();
                return "none";
            }
            catch (Exception e)
            {
                return e.GetType().Name + ":" + e.Message;
            }
        }

        static MaterialPropertyBlock s_Block;

        public static MaterialPropertyBlock Filled()
        {
            return s_Block;
        }

        public static string Fill(Texture texture, Texture destroyed)
        {
            MaterialPropertyBlock b = new MaterialPropertyBlock();
            s_Block = b;
            List<string> rows = new List<string>();
            Matrix4x4 unset = b.GetMatrix("_Pose");
            Vector4 zero = b.GetVector("_Tint");
            rows.Add(b.isEmpty + "," + F(b.GetFloat("_Glow")) + "," + F(zero.x) + F(zero.w) + "," + F(unset.m00) + F(unset.m11) + F(unset.m33) +
                     F(unset.m01) + "," + (b.GetTexture("_MainTex") == null));
            b.SetFloat("_Glow", 2.5f);
            b.SetVector("_Tint", new Vector4 { x = 1, y = 2, z = 3, w = 4 });
            b.SetMatrix("_Pose", new Matrix4x4 { m00 = 2, m11 = 2, m22 = 2, m33 = 1, m03 = 5 });
            b.SetFloat("_Glow", 3.5f);
            Vector4 tint = b.GetVector("_Tint");
            rows.Add(b.isEmpty + "," + F(b.GetFloat("_Glow")) + "," + F(tint.y) + "," + F(b.GetMatrix("_Pose").m03));
            b.SetTexture("_MainTex", null);
            b.SetTexture("_MainTex", destroyed);
            b.AddTexture("_MainTex", null);
            rows.Add((b.GetTexture("_MainTex") == null).ToString());
            b.SetTexture("_MainTex", texture);
            rows.Add((b.GetTexture("_MainTex") == texture).ToString());
            b.AddFloat("_Twice", 1);
            b.AddFloat("_Twice", 2);
            b.AddVector("_Added", new Vector4 { z = 6 });
            b.AddMatrix("_AddedPose", new Matrix4x4 { m00 = 1, m11 = 1, m22 = 1, m33 = 1, m13 = 7 });
            rows.Add(F(b.GetFloat("_Twice")) + "," + F(b.GetVector("_Added").z) + "," + F(b.GetMatrix("_AddedPose").m13));
            return string.Join("|", rows.ToArray());
        }

        public static string ClearAndRelease()
        {
            MaterialPropertyBlock b = new MaterialPropertyBlock();
            b.SetFloat("_Glow", 1);
            b.Clear();
            string cleared = b.isEmpty + "," + F(b.GetFloat("_Glow"));
            typeof(MaterialPropertyBlock).GetMethod("DestroyBlock", BindingFlags.NonPublic | BindingFlags.Instance).Invoke(b, null);
            typeof(MaterialPropertyBlock).GetMethod("DestroyBlock", BindingFlags.NonPublic | BindingFlags.Instance).Invoke(b, null);
            return cleared + "|" + Raised(() => b.SetFloat("_Glow", 1)) + "|" + Raised(() => b.GetFloat("_Glow").ToString());
        }
    }
}
