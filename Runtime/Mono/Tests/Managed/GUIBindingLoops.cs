using VelkaEngine;

namespace VelkaTests
{
    // The immediate-mode GUI benchmarks' C# loops, run while the GUI state
    // has a current event; each answers a value so the work is not dropped.
    public static class GUIBindingLoops
    {
        public static int EventTypeLoop(int count)
        {
            int sum = 0;
            for (int i = 0; i < count; ++i)
                sum += (int)Event.current.type;
            return sum;
        }

        public static int ControlIDLoop(int hint, int count)
        {
            int last = 0;
            for (int i = 0; i < count; ++i)
                last = GUIUtility.GetControlID(hint, FocusType.Passive);
            return last;
        }

        public static GUIStyle MakeStyle() { return new GUIStyle(); }

        public static float CalcSizeLoop(GUIStyle style, GUIContent content, int count)
        {
            float width = 0.0f;
            for (int i = 0; i < count; ++i)
                width = style.CalcSize(content).x;
            return width;
        }
    }
}
