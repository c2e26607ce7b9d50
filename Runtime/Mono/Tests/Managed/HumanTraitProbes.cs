using System;
using System.Reflection;
using VelkaEngine;

namespace VelkaTests
{
    // HumanTrait's tables out of range, and the avatar queries on them.
    public static class HumanTraitProbe
    {
        public static string Ranges()
        {
            return HumanTrait.MuscleCount + " " + HumanTrait.BoneCount + " " + HumanTrait.MuscleName.Length + " " + HumanTrait.BoneName.Length + " " +
                   HumanTrait.MuscleFromBone(-1, 0) + " " + HumanTrait.MuscleFromBone(54, 0) + " " + HumanTrait.MuscleFromBone(24, 0) + "," + HumanTrait.MuscleFromBone(24, 1) + "," + HumanTrait.MuscleFromBone(24, 2) + "," + HumanTrait.MuscleFromBone(39, 2) + " " +
                   HumanTrait.BoneFromMuscle(92) + " " + HumanTrait.BoneFromMuscle(-1) + " " + HumanTrait.GetParentBone(0) + " " +
                   HumanTrait.GetParentBone(54) + " " + HumanTrait.RequiredBone(30) + " " + HumanTrait.RequiredBone(-1) + " " +
                   HumanTrait.GetMuscleDefaultMin(-1) + " " + HumanTrait.GetMuscleDefaultMax(92);
        }

        // HasCollider is internal: reached the way the engine's own code would call it.
        public static string Collider(Avatar avatar, int bone)
        {
            MethodInfo m = typeof(HumanTrait).GetMethod("HasCollider", BindingFlags.Static | BindingFlags.NonPublic);
            try
            {
                return m.Invoke(null, new object[] { avatar, bone }).ToString();
            }
            catch (TargetInvocationException e)
            {
                return e.InnerException.GetType().Name;
            }
        }
    }
}
