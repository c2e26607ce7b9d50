using System;
using VelkaEngine;

namespace VelkaTests
{
    // A script class that no script asset stands for.
    public class CurveTargetBehaviour : MonoBehaviour
    {
        public float speed;
    }

    // The legacy Animation component's calls row by row.
    public static class LegacyAnimationProbe
    {
        public static string Row(Animation a, AnimationClip clip, string row)
        {
            try
            {
                switch (row)
                {
                case "add clips": a.AddClip(clip, "Walk"); a.AddClip(clip, "Run"); return a.GetClipCount() + " " + (a["Walk"] != null) + " " + (a["Nope"] == null);
                case "state at -1": return GetStateAtIndex(a, -1);
                case "state at count": return GetStateAtIndex(a, 2);
                case "state at 1": return GetStateAtIndex(a, 1);
                case "add null clip": a.AddClip(null, "Empty"); return "added";
                case "bounds":
                {
                    Bounds b = new Bounds();
                    b.m_Center = new Vector3 { x = 1, y = 2, z = 3 };
                    b.m_Extents = new Vector3 { x = 4, y = 5, z = 6 };
                    a.localBounds = b;
                    Bounds read = a.localBounds;
                    return read.m_Center.x + " " + read.m_Center.y + " " + read.m_Extents.z;
                }
                case "mix null": a["Walk"].AddMixingTransform(null, true); return "mixed";
                case "play missing": return a.Play("Nope", PlayMode.StopSameLayer).ToString();
                case "play": return a.Play("Walk", PlayMode.StopSameLayer) + " " + a.isPlaying + " " + a.IsPlaying("Walk") + " " + a.IsPlaying("Run");
                case "curve of a script without its asset":
                {
                    var curve = new AnimationCurve();
                    curve.AddKey(0, 0);
                    curve.AddKey(1, 1);
                    clip.SetCurve("", typeof(CurveTargetBehaviour), "speed", curve);
                    return "set";
                }
                case "sample at the weight threshold":
                {
                    // One enabled state alone; at 0.0001 it does not count.
                    a.Stop();
                    var slide = new AnimationClip();
                    slide.legacy = true;
                    var curve = new AnimationCurve();
                    curve.AddKey(0, 0);
                    curve.AddKey(1, 10);
                    slide.SetCurve("", typeof(Transform), "m_LocalPosition.x", curve);
                    a.AddClip(slide, "Slide");
                    AnimationState state = a["Slide"];
                    state.enabled = true;
                    state.time = 0.5f;
                    state.weight = 0.0001f;
                    a.Sample();
                    float still = a.transform.localPosition.x;
                    state.weight = 0.5f;
                    a.Sample();
                    return still + " " + (a.transform.localPosition.x > 0);
                }
                case "culling":
                    a.cullingType = (AnimationCullingType)3;
                    string s = a.cullingType + " " + a.animateOnlyIfVisible;
                    a.animateOnlyIfVisible = false;
                    return s + " " + a.cullingType;
                }
                throw new ArgumentException("no row " + row);
            }
            catch (Exception e)
            {
                return e.GetType().Name + ": " + e.Message;
            }
        }

        static string GetStateAtIndex(Animation a, int index)
        {
            System.Reflection.MethodInfo m = typeof(Animation).GetMethod("GetStateAtIndex", System.Reflection.BindingFlags.Instance | System.Reflection.BindingFlags.NonPublic);
            try
            {
                AnimationState s = (AnimationState)m.Invoke(a, new object[] { index });
                return s.name;
            }
            catch (System.Reflection.TargetInvocationException e)
            {
                return e.InnerException.GetType().Name + ": " + e.InnerException.Message;
            }
        }
    }
}
