using System;
using System.Globalization;
using System.Reflection;
using VelkaEngine;

namespace VelkaTests
{
    // Frustum planes, bounds tests and occlusion components from a script.
    public static class GeometryProbe
    {
        static string F(float v) { return v.ToString("0.###", CultureInfo.InvariantCulture); }
        static Matrix4x4 Identity()
        {
            Matrix4x4 m = new Matrix4x4();
            m.m00 = 1; m.m11 = 1; m.m22 = 1; m.m33 = 1;
            return m;
        }

        // The identity's planes into an array of the given length (-1:
        // null), through the engine's own call; the planes and the element
        // after them (a 7th, untouched) as "x y z d" each.
        public static string Extract(int length)
        {
            Plane[] planes = length < 0 ? null : new Plane[length];
            if (length > 6)
                planes[6].m_Distance = 42;
            try
            {
                MethodInfo extract = typeof(GeometryUtility).GetMethod("INTERNAL_CALL_Internal_ExtractPlanes", BindingFlags.NonPublic | BindingFlags.Static);
                extract.Invoke(null, new object[] { planes, Identity() });
            }
            catch (TargetInvocationException e)
            {
                return e.InnerException.GetType().Name + ": " + e.InnerException.Message;
            }
            string all = "";
            foreach (Plane p in planes)
                all += (all.Length > 0 ? "|" : "") + F(p.m_Normal.x) + " " + F(p.m_Normal.y) + " " + F(p.m_Normal.z) + " " + F(p.m_Distance);
            return all;
        }

        // A box of half size 0.5 at x against the identity's frustum.
        public static string Test(float x, int planeCount)
        {
            Plane[] planes = GeometryUtility.CalculateFrustumPlanes(Identity());
            Plane[] used = new Plane[planeCount];
            Array.Copy(planes, used, planeCount);
            Bounds b;
            b.m_Center.x = x; b.m_Center.y = 0; b.m_Center.z = 0;
            b.m_Extents.x = 0.5f; b.m_Extents.y = 0.5f; b.m_Extents.z = 0.5f;
            return GeometryUtility.TestPlanesAABB(used, b).ToString();
        }

        public static string Area(OcclusionArea area, float x)
        {
            try
            {
                Vector3 v;
                v.x = x; v.y = 2; v.z = 3;
                area.center = v;
                area.size = v;
                return F(area.center.x) + " " + F(area.size.z);
            }
            catch (Exception e)
            {
                return e.GetType().Name;
            }
        }

        public static string Portal(OcclusionPortal portal, bool open)
        {
            try
            {
                portal.open = open;
                return portal.open.ToString();
            }
            catch (Exception e)
            {
                return e.GetType().Name;
            }
        }
    }
}
