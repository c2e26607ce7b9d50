using System;
using System.Globalization;
using VelkaEngine;

namespace VelkaTests
{
    // A legacy state driven through its managed properties; and a state whose
    // native side is gone.
    public static class AnimationStateProbe
    {
        public static string Drive(AnimationState state, Transform mix)
        {
            state.speed = 2.0f;
            state.wrapMode = WrapMode.PingPong;
            state.layer = 3;
            state.name = "Renamed";
            state.weight = 0.25f;
            state.enabled = true;
            state.blendMode = AnimationBlendMode.Additive;
            state.time = 0.75f;
            state.AddMixingTransform(mix);
            return state.speed.ToString(CultureInfo.InvariantCulture) + "|" + state.wrapMode + "|" + state.layer + "|" + state.name + "|" +
                   state.weight.ToString(CultureInfo.InvariantCulture) + "|" + state.enabled + "|" + state.blendMode + "|" +
                   state.time.ToString(CultureInfo.InvariantCulture) + "|" + (state.clip == null);
        }

        public static string AfterCleanUp(AnimationState state)
        {
            try
            {
                return state.time.ToString(CultureInfo.InvariantCulture);
            }
            catch (NullReferenceException)
            {
                return "NullReferenceException";
            }
        }
    }
}
