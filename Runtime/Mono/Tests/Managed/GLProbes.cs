using System;
using System.Collections.Generic;
using System.Globalization;
using VelkaEngine;

namespace VelkaTests
{
    // Immediate drawing and the device matrices from a script; each probe
    // answers its rows, "|"-separated.
    public static class GLProbe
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

        public static string Modes()
        {
            List<string> rows = new List<string>();
            foreach (int mode in new int[] { 1, 4, 5, 7, 2, 0, 3, 8 })
                rows.Add(Raised(() => {
                    GL.Begin(mode);
                    GL.End();
                }));
            return string.Join("|", rows.ToArray());
        }

        public static void Triangle()
        {
            GL.Begin(GL.TRIANGLES);
            GL.Color(new Color { r = 1, g = 0.5f, b = 0, a = 1 });
            GL.TexCoord2(0.25f, 0.75f);
            GL.MultiTexCoord3(1, 1, 2, 3);
            GL.Vertex3(0, 0, 0);
            GL.TexCoord(new Vector3 { x = 1, y = 1, z = 1 });
            GL.Vertex(new Vector3 { x = 1, y = 0, z = 0 });
            GL.MultiTexCoord(2, new Vector3 { x = 4, y = 5, z = 6 });
            GL.Vertex3(0, 1, 0);
            GL.End();
        }

        static Matrix4x4 Moved(float x)
        {
            return new Matrix4x4 { m00 = 1, m11 = 1, m22 = 1, m33 = 1, m03 = x };
        }

        public static string Stacks()
        {
            List<string> rows = new List<string>();
            GL.modelview = Moved(1);
            GL.PushMatrix();
            GL.modelview = Moved(2);
            GL.LoadProjectionMatrix(Moved(5));
            rows.Add(F(GL.modelview.m03));
            GL.PopMatrix();
            rows.Add(F(GL.modelview.m03));
            // Past the bottom: each stack logs once and the matrices stay.
            GL.PopMatrix();
            rows.Add(F(GL.modelview.m03));
            for (int i = 0; i < 16; ++i)
                GL.PushMatrix();
            for (int i = 0; i < 15; ++i)
                GL.PopMatrix();
            GL.LoadIdentity();
            rows.Add(F(GL.modelview.m03) + "," + F(GL.modelview.m00));
            return string.Join("|", rows.ToArray());
        }

        public static string State()
        {
            GL.wireframe = true;
            GL.sRGBWrite = true;
            GL.invertCulling = true;
            string on = GL.wireframe + "," + GL.sRGBWrite + "," + GL.invertCulling;
            GL.SetRevertBackfacing(false);
            GL.wireframe = false;
            GL.sRGBWrite = false;
            GL.Clear(true, false, new Color { r = 1, a = 1 });
            GL.Clear(false, true, new Color { g = 1, a = 1 }, 0.5f);
            GL.Clear(true, true, new Color(), 1);
            return on + "|" + GL.wireframe + "," + GL.sRGBWrite + "," + GL.invertCulling;
        }

        public static string PluginEvents(IntPtr callback)
        {
            GL.IssuePluginEvent(callback, 17);
            GL.IssuePluginEvent(IntPtr.Zero, 18);
            return "issued";
        }
    }
}
