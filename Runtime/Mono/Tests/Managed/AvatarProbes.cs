using System;
using VelkaEngine;

namespace VelkaTests
{
    // Avatars built from a script at run time.
    public static class AvatarProbe
    {
        public static string BuildGeneric(GameObject go, string rootMotion)
        {
            Avatar avatar = AvatarBuilder.BuildGenericAvatar(go, rootMotion);
            return avatar == null ? "null" : avatar.isValid + "|" + avatar.isHuman;
        }

        // The 24 body bones mapped by their own names; skip names one to leave out.
        public static string BuildHuman(GameObject go, string skip)
        {
            string[] names = HumanTrait.BoneName;
            var bones = new System.Collections.Generic.List<HumanBone>();
            for (int i = 0; i < 24; ++i)
            {
                if (names[i] == skip)
                    continue;
                HumanBone bone = new HumanBone();
                bone.boneName = names[i];
                bone.humanName = names[i];
                bone.limit.useDefaultValues = 1;
                bones.Add(bone);
            }
            HumanDescription description = new HumanDescription();
            description.human = bones.ToArray();
            description.upperArmTwist = 0.5f;
            description.lowerArmTwist = 0.5f;
            description.upperLegTwist = 0.5f;
            description.lowerLegTwist = 0.5f;
            description.armStretch = 0.05f;
            description.legStretch = 0.05f;
            Avatar avatar = AvatarBuilder.BuildHumanAvatar(go, description);
            return avatar == null ? "null" : avatar.isValid + "|" + avatar.isHuman;
        }

        public static string BuildWithoutGameObject()
        {
            try
            {
                AvatarBuilder.BuildGenericAvatar(null, "");
                return "built";
            }
            catch (NullReferenceException e)
            {
                return e.Message;
            }
        }
    }
}
