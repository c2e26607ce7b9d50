using System;
using System.Globalization;
using System.Text;
using VelkaEngine;

namespace VelkaTests
{
    // LOD groups driven from a script; each probe answers what the script saw.
    public static class LODGroupProbe
    {
        static string F(float value) { return value.ToString(CultureInfo.InvariantCulture); }

        // "height,width,renderer names;..." for every level, as GetLODs gives them.
        public static string Levels(LODGroup group)
        {
            var text = new StringBuilder();
            foreach (LOD lod in group.GetLODs())
            {
                if (text.Length > 0)
                    text.Append(';');
                text.Append(F(lod.screenRelativeTransitionHeight)).Append(',').Append(F(lod.fadeTransitionWidth));
                foreach (Renderer renderer in lod.renderers)
                    text.Append(',').Append(renderer == null ? "null" : "renderer");
            }
            return text.ToString();
        }

        // Levels of the given heights, "0.6 0.3 0.1" (both renderers on the
        // finest, a null one on the coarsest, every fade width 2).
        public static string SetHeights(LODGroup group, string heightList, Renderer first, Renderer second)
        {
            string[] parts = heightList.Split(' ');
            var heights = new float[parts.Length];
            for (int i = 0; i < parts.Length; ++i)
                heights[i] = float.Parse(parts[i], CultureInfo.InvariantCulture);
            var lods = new LOD[heights.Length];
            for (int i = 0; i < heights.Length; ++i)
            {
                Renderer[] renderers = i == 0 ? new Renderer[] { first, second } : (i == heights.Length - 1 ? new Renderer[] { null } : new Renderer[0]);
                lods[i] = new LOD(heights[i], renderers);
                lods[i].fadeTransitionWidth = 2;
            }
            group.SetLODs(lods);
            return group.lodCount + "|" + Levels(group);
        }

        public static string Settings(LODGroup group)
        {
            Vector3 point;
            point.x = 1;
            point.y = 2;
            point.z = 3;
            group.localReferencePoint = point;
            group.size = 4;
            group.fadeMode = LODFadeMode.CrossFade;
            group.animateCrossFading = true;
            Vector3 back = group.localReferencePoint;
            return F(back.x) + " " + F(back.y) + " " + F(back.z) + "|" + F(group.size) + "|" + group.fadeMode + "|" + group.animateCrossFading + "|" + group.enabled;
        }

        public static void Disable(LODGroup group) { group.enabled = false; }

        public static void Force(LODGroup group, int index) { group.ForceLOD(index); }

        public static string SetDuration(float seconds)
        {
            try
            {
                LODGroup.crossFadeAnimationDuration = seconds;
                return F(LODGroup.crossFadeAnimationDuration);
            }
            catch (ArgumentException e)
            {
                return "ArgumentException: " + e.Message + "|" + F(LODGroup.crossFadeAnimationDuration);
            }
        }

        public static string Destroyed(LODGroup group)
        {
            try
            {
                return group.lodCount.ToString();
            }
            catch (NullReferenceException)
            {
                return "NullReferenceException";
            }
        }
    }
}
