using System;
using VelkaEngine;

namespace VelkaTests
{
    // Culling groups driven from a script; each probe answers what the
    // script saw, "|"-separated. The group lives between the probes.
    public static class CullingGroupProbe
    {
        static CullingGroup s_Group;
        static BoundingSphere[] s_Spheres;
        static string s_Events = "";

        static BoundingSphere S(float x, float radius)
        {
            return new BoundingSphere(new Vector3 { x = x, y = 0, z = 0 }, radius);
        }

        static string Ints(int[] values, int count)
        {
            string text = "";
            for (int i = 0; i < count; ++i)
                text += (i == 0 ? "" : ",") + values[i];
            return text;
        }

        public static string Build()
        {
            s_Group = new CullingGroup();
            s_Group.onStateChanged = delegate(CullingGroupEvent e)
            {
                s_Events += (s_Events.Length == 0 ? "" : ";") + e.index + ":" + (e.hasBecomeVisible ? "in" : e.hasBecomeInvisible ? "out" : "same") +
                            ":" + e.previousDistance + ">" + e.currentDistance;
            };
            s_Spheres = new BoundingSphere[] { S(1, 0.5f), S(2, 1.5f), S(3, 2.5f), S(4, 3.5f) };
            s_Group.SetBoundingSpheres(s_Spheres);
            s_Group.SetBoundingSphereCount(3);
            s_Group.SetBoundingDistances(new float[] { 1, 5 });
            s_Group.SetDistanceReferencePoint(new Vector3 { x = 7, y = 8, z = 9 });
            bool wasEnabled = s_Group.enabled;
            s_Group.enabled = false;
            bool disabled = !s_Group.enabled;
            s_Group.enabled = true;
            return wasEnabled + "|" + disabled + "|" + s_Group.enabled + "|" + s_Group.IsVisible(0) + "|" + s_Group.GetDistance(2) + "|" +
                   (s_Group.targetCamera == null);
        }

        // The script changes a sphere in its own array after handing it over.
        public static void MoveSphere()
        {
            s_Spheres[1] = S(20, 6);
        }

        public static string Read()
        {
            int[] result = new int[8];
            int visible = s_Group.QueryIndices(true, result, 0);
            string visibleText = Ints(result, visible);
            int band = s_Group.QueryIndices(1, result, 0);
            string bandText = Ints(result, band);
            int both = s_Group.QueryIndices(false, 2, result, 0);
            string bothText = Ints(result, both);
            return s_Events + "|" + visibleText + "|" + bandText + "|" + bothText + "|" + s_Group.IsVisible(1) + "," + s_Group.GetDistance(1) +
                   "|" + s_Group.IsVisible(3) + "," + s_Group.GetDistance(-1);
        }

        public static string RefusedDistances()
        {
            s_Group.SetBoundingDistances(new float[] { 5, 1 });
            return "done";
        }

        // The calls after Dispose raise rather than reach a freed group.
        public static string Dispose()
        {
            s_Group.Dispose();
            s_Group.Dispose();
            try
            {
                s_Group.SetBoundingSphereCount(1);
                return "returned";
            }
            catch (NullReferenceException)
            {
                return "raised";
            }
        }
    }
}
