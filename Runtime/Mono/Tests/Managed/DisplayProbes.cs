using System;
using System.Reflection;
using VelkaEngine;

namespace VelkaTests
{
    // The displays from a script; each answers what it saw.
    public static class DisplayProbe
    {
        private static int s_Updates;

        public static string List()
        {
            string all = Display.displays.Length + ":";
            foreach (Display d in Display.displays)
                all += " " + d.systemWidth + "x" + d.systemHeight + "/" + d.renderingWidth + "x" + d.renderingHeight;
            return all + (Display.main == Display.displays[0] ? " main=0" : " main?");
        }

        // A width of 0 takes the parameterless form.
        public static void Activate(int index, int width, int height, int rate)
        {
            if (width == 0)
                Display.displays[index].Activate();
            else
                Display.displays[index].Activate(width, height, rate);
        }

        public static void SetParams(int index, int width, int height, int x, int y)
        {
            Display.displays[index].SetParams(width, height, x, y);
            Display.displays[index].SetRenderingResolution(1, 1);
        }

        public static string MouseAt(int x, int y)
        {
            Vector3 v = Display.RelativeMouseAt(new Vector3(x, y, 0));
            return (int)v.x + "," + (int)v.y + " on " + (int)v.z;
        }

        // The bindings themselves, with outputs already holding 111 and 222,
        // so what a call leaves alone shows.
        public static string RawSize(int index)
        {
            object[] arguments = { new IntPtr(index), 111, 222 };
            Binding("GetSystemExtImpl").Invoke(null, arguments);
            string system = arguments[1] + "x" + arguments[2];
            arguments = new object[] { new IntPtr(index), 111, 222 };
            Binding("GetRenderingExtImpl").Invoke(null, arguments);
            return system + " " + arguments[1] + "x" + arguments[2];
        }

        public static string RawMouseAt(int x, int y)
        {
            object[] arguments = { x, y, 111, 222 };
            object display = Binding("RelativeMouseAtImpl").Invoke(null, arguments);
            return display + ":" + arguments[2] + "," + arguments[3];
        }

        public static void Listen() { Display.onDisplaysUpdated += delegate { ++s_Updates; }; }
        public static int Updates() { return s_Updates; }

        private static MethodInfo Binding(string name) { return typeof(Display).GetMethod(name, BindingFlags.NonPublic | BindingFlags.Static); }
    }
}
