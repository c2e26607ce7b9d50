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
