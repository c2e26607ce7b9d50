using System;
using VelkaEngine;

namespace VelkaTests
{
    // Override controllers made and edited from a script.
    public static class AnimatorOverrideProbe
    {
        static string Name(AnimationClip clip) { return clip == null ? "null" : clip.name; }

        // Overrides "Walk" of controller (Idle, Walk, Run) with sprint by name,
        // then again by clip; each part of the answer is one stage.
        public static string Override(RuntimeAnimatorController controller, AnimationClip sprint)
        {
            AnimatorOverrideController o = new AnimatorOverrideController();
            string empty = Name(o["Walk"]) + "," + (o.runtimeAnimatorController == null) + "," + o.GetOriginalClips().Length;
            o.runtimeAnimatorController = controller;
            o["Walk"] = sprint;
            AnimationClip[] originals = o.GetOriginalClips();
            AnimationClip walk = originals[1];
            string named = Name(o["Walk"]) + "," + Name(o[walk]) + "," + (o.runtimeAnimatorController == controller) + "," +
                           originals.Length + "," + Name(o.GetOverrideClips()[0]) + "," + Name(o.GetOverrideClips()[1]);
            o[walk] = null;
            string cleared = Name(o["Walk"]) + "," + Name(o.GetOverrideClips()[1]);
            VelkaEngine.Object.DestroyImmediate(o);
            string raised;
            try
            {
                o["Walk"] = sprint;
                raised = "nothing";
            }
            catch (Exception e)
            {
                raised = e.GetType().Name;
            }
            return empty + ";" + named + ";" + cleared + ";" + raised;
        }
    }
}
