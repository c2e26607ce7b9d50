using System;
using System.Globalization;
using System.Reflection;
using VelkaEngine;

namespace VelkaTests
{
    // A curve's key calls row by row and a clip's events from a script: what
    // the script reads back or the exception it gets.
    public static class CurveEventProbe
    {
        static string F(float v) { return v.ToString("R", CultureInfo.InvariantCulture); }
        static Keyframe Key(float time, float value)
        {
            Keyframe k = new Keyframe();
            k.m_Time = time;
            k.m_Value = value;
            return k;
        }
        static string Keys(AnimationCurve c)
        {
            string s = c.length + ":";
            foreach (Keyframe k in c.keys)
                s += " " + F(k.m_Time) + "=" + F(k.m_Value);
            return s;
        }

        // Three keys at 0, 1 and 2 (values 0, 1, 0).
        public static AnimationCurve Make() { return new AnimationCurve(Key(0, 0), Key(1, 1), Key(2, 0)); }

        public static string Row(AnimationCurve c, string row)
        {
            try
            {
                switch (row)
                {
                case "get key 3": return F(c[3].m_Time);
                case "get key -1": return F(c[-1].m_Time);
                case "get key 1": return F(c[1].m_Time) + "=" + F(c[1].m_Value);
                case "remove key 3": c.RemoveKey(3); return Keys(c);
                case "move key -1": return c.MoveKey(-1, Key(5, 5)).ToString();
                case "smooth 3": c.SmoothTangents(3, 0); return "smoothed";
                case "add at existing time": return c.AddKey(Key(1, 7)) + " " + Keys(c);
                case "add key": return c.AddKey(Key(1.5f, 4)) + " " + Keys(c);
                case "remove key 0": c.RemoveKey(0); return Keys(c);
                case "set keys unsorted": c.keys = new Keyframe[] { Key(2, 20), Key(0, 0), Key(1, 10) }; return Keys(c);
                case "set keys empty": c.keys = new Keyframe[0]; return Keys(c) + " " + F(c.Evaluate(1));
                case "set keys null": c.keys = null; return Keys(c);
                case "wrap modes":
                {
                    string before = F(c.Evaluate(2.5f));
                    c.postWrapMode = WrapMode.Loop;
                    c.preWrapMode = WrapMode.PingPong;
                    return before + " " + F(c.Evaluate(2.5f)) + " " + c.preWrapMode + " " + c.postWrapMode;
                }
                case "released":
                {
                    MethodInfo cleanup = typeof(AnimationCurve).GetMethod("Cleanup", BindingFlags.Instance | BindingFlags.NonPublic);
                    cleanup.Invoke(c, null);
                    cleanup.Invoke(c, null);
                    return F(c.Evaluate(0));
                }
                }
                throw new ArgumentException("no row " + row);
            }
            catch (TargetInvocationException e)
            {
                return e.InnerException.GetType().Name + ": " + e.InnerException.Message;
            }
            catch (Exception e)
            {
                return e.GetType().Name + ": " + e.Message;
            }
        }

        static AnimationEvent Event(float time, string name, VelkaEngine.Object reference)
        {
            AnimationEvent e = new AnimationEvent();
            e.time = time;
            e.functionName = name;
            e.objectReferenceParameter = reference;
            e.intParameter = 7;
            e.floatParameter = 0.5f;
            e.stringParameter = "text";
            return e;
        }

        // Two events set, then an array with a null third element refused.
        public static string Events(AnimationClip clip, VelkaEngine.Object reference)
        {
            clip.events = new AnimationEvent[] { Event(0.5f, "Step", reference), Event(0.25f, "Land", null) };
            string s = "";
            try
            {
                clip.events = new AnimationEvent[] { Event(0.1f, "A", null), Event(0.2f, "B", null), null };
            }
            catch (NullReferenceException e)
            {
                s = e.Message;
            }
            foreach (AnimationEvent e in clip.events)
                s += "|" + F(e.time) + " " + e.functionName + " " + e.stringParameter + " " + e.intParameter + " " + F(e.floatParameter) + " " +
                     (e.objectReferenceParameter == reference ? "same" : e.objectReferenceParameter == null ? "null" : "other") + " " + e.isFiredByLegacy;
            return s;
        }
    }
}
