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
                   "|" + Try(() => s_Group.IsVisible(3).ToString()) + "," + Try(() => s_Group.GetDistance(-1).ToString());
        }

        static string Try(Func<string> call)
        {
            try
            {
                return call();
            }
            catch (Exception e)
            {
                return e.GetType().Name + ": " + e.Message;
            }
        }

        // Six spheres; the window of a two-element result from index 3 is
        // spheres 3 and 4, whatever else matches.
        public static string Window()
        {
            s_Group.SetBoundingSpheres(new BoundingSphere[] { S(0, 1), S(1, 1), S(2, 1), S(3, 1), S(4, 1), S(5, 1) });
            int[] two = new int[2];
            int found = s_Group.QueryIndices(false, two, 3);
            int none = s_Group.QueryIndices(false, new int[0], 0);
            string errors = Try(() => s_Group.QueryIndices(false, two, -1).ToString()) + "," + Try(() => s_Group.IsVisible(6).ToString());
            return found + ":" + Ints(two, found) + "|" + none + "|" + errors;
        }

        static string State(int index)
        {
            return Try(() => s_Group.IsVisible(index) + "," + s_Group.GetDistance(index));
        }

        // The reads follow each change of the sphere count (4 spheres in the array).
        public static string Resize()
        {
            s_Group.SetBoundingSphereCount(1);
            string shrunk = State(0) + ";" + State(1);
            s_Group.SetBoundingSphereCount(4);
            string grown = State(0) + ";" + State(1) + ";" + State(3) + ";" + State(4);
            s_Group.EraseSwapBack(1);
            return shrunk + "|" + grown + "|" + State(2) + ";" + State(3);
        }

        public static string Sphere2()
        {
            return State(2);
        }

        public static string RefusedDistances()
        {
            s_Group.SetBoundingDistances(new float[] { 5, 1 });
            return "done";
        }

        // The calls after Dispose raise rather than reach a freed group; a
        // negative index is refused before the group is looked at.
        public static string Dispose()
        {
            s_Group.Dispose();
            s_Group.Dispose();
            return Try(() => { s_Group.SetBoundingSphereCount(1); return "returned"; }) + "|" + Try(() => s_Group.IsVisible(-1).ToString()) + "|" +
                   Try(() => s_Group.QueryIndices(true, null, -1).ToString()) + "|" + Try(() => s_Group.IsVisible(0).ToString()) + "|" + Try(() => s_Group.GetDistance(0).ToString());
        }

        // A group whose handler disposes it on its first event.
        public static string SelfDisposing()
        {
            s_Group = new CullingGroup();
            s_Events = "";
            CullingGroup own = s_Group;
            s_Group.onStateChanged = delegate(CullingGroupEvent e)
            {
                s_Events += (s_Events.Length == 0 ? "" : ";") + e.index;
                own.Dispose();
            };
            s_Spheres = new BoundingSphere[] { S(1, 0.5f), S(2, 0.5f) };
            s_Group.SetBoundingSpheres(s_Spheres);
            return "made";
        }

        public static string Events()
        {
            return s_Events;
        }

        // A group the script drops without disposing it.
        public static string Abandon()
        {
            new CullingGroup().SetBoundingSpheres(new BoundingSphere[] { S(1, 1) });
            s_Group = null;
            return "dropped";
        }

        public static string Collect()
        {
            GC.Collect();
            GC.WaitForPendingFinalizers();
            return "collected";
        }
    }
}
