using System.Collections.Generic;
using VelkaEngine;

#pragma warning disable 0649

// Scripts of the wrapper field tests: each wrapper class as a single field,
// an array and a list.
namespace Fields
{
    public class Wrappers : MonoBehaviour
    {
        public RectOffset offset;
        public Gradient ramp;
        public AnimationCurve curve;
        public GUIStyle style;
        public int tail = 5;
    }

    public class WrapperArrays : MonoBehaviour
    {
        public RectOffset[] offsets;
        public List<Gradient> ramps;
        public AnimationCurve[] curves;
        public List<GUIStyle> styles;
        public int tail = 5;
    }
}
