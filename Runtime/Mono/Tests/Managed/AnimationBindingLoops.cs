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

        // Times stepping through the curve's whole range, (i & 1023) / 1024 as
        // the native loop takes them; the sum lets the caller check that both
        // loops evaluated the same values. The time steps in a float of its
        // own: the JIT converts an int into the register that last held the
        // sum without clearing it first, which made each call's time wait for
        // the previous call's result and chained every evaluation's latency.
        public static float EvaluateLoop(AnimationCurve curve, int count)
        {
            const float step = 1.0f / 1024.0f;
            float sum = 0.0f;
            float t = 0.0f;
            for (int i = 0; i < count; ++i)
            {
                sum += curve.Evaluate(t);
                // Exact: each time is a multiple of the step below 1.
                t += step;
                if (t >= 1.0f)
                    t = 0.0f;
            }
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
