using System.Globalization;
using VelkaEngine;

namespace VelkaTests
{
    // A curve built key by key from a script: the indices the adds answer,
    // values it evaluates to, and a move onto the last key's time.
    public static class AnimationCurveProbe
    {
        static string F(float v) { return v.ToString("R", CultureInfo.InvariantCulture); }

        public static string Keys()
        {
            var curve = new AnimationCurve();
            int a = curve.AddKey(0.0f, 0.0f);
            int b = curve.AddKey(1.0f, 2.0f);
            int c = curve.AddKey(0.5f, 0.5f);
            int again = curve.AddKey(1.0f, 5.0f);
            string values = F(curve.Evaluate(0.25f)) + "|" + F(curve.Evaluate(0.5f)) + "|" + F(curve.Evaluate(1.0f));
            var key = new Keyframe();
            key.m_Time = 1.0f;
            key.m_Value = 9.0f;
            int moved = curve.MoveKey(1, key);
            return a + "|" + b + "|" + c + "|" + again + "|" + values + "|" + moved + "|" + curve.length;
        }
    }
}
