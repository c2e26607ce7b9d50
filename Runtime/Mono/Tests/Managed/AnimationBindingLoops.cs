using VelkaEngine;

namespace VelkaTests
{
    // The animation benchmarks' C# loops, and the curve they evaluate.
    public static class AnimationBindingLoops
    {
        public static void SetFloatLoop(Animator animator, int id, int count)
        {
            for (int i = 0; i < count; ++i)
                animator.SetFloat(id, (i & 1) * 0.5f);
        }

        // Times stepping through the curve's whole range; the sum lets the
        // caller check that both loops evaluated the same values.
        public static float EvaluateLoop(AnimationCurve curve, int count)
        {
            float sum = 0.0f;
            for (int i = 0; i < count; ++i)
                sum += curve.Evaluate((i & 1023) * (1.0f / 1024.0f));
            return sum;
        }

        // keyCount keys over [0, 1] with a wave of values.
        public static AnimationCurve Curve(int keyCount)
        {
            var keys = new Keyframe[keyCount];
            for (int i = 0; i < keyCount; ++i)
            {
                keys[i].m_Time = i / (float)(keyCount - 1);
                keys[i].m_Value = (i % 3) - 1.0f;
            }
            return new AnimationCurve(keys);
        }
    }
}
