using System;
using System.Runtime.CompilerServices;

namespace VelkaEngine
{
    // One monitor of multi-display output. The engine hands over the list
    // once the player has started; until then only the main display is known.
    public sealed class Display
    {
        // The display's index in the player's display list.
        internal IntPtr nativeDisplay;

        internal Display() { nativeDisplay = new IntPtr(0); }
        internal Display(IntPtr nativeDisplay) { this.nativeDisplay = nativeDisplay; }

        public static Display[] displays = new Display[] { new Display() };
        private static Display s_MainDisplay = displays[0];
        public static Display main { get { return s_MainDisplay; } }

        public delegate void DisplaysUpdatedDelegate();
        public static event DisplaysUpdatedDelegate onDisplaysUpdated;

        public int renderingWidth
        {
            get
            {
                int width = 0, height = 0;
                GetRenderingExtImpl(nativeDisplay, out width, out height);
                return width;
            }
        }

        public int renderingHeight
        {
            get
            {
                int width = 0, height = 0;
                GetRenderingExtImpl(nativeDisplay, out width, out height);
                return height;
            }
        }

        public int systemWidth
        {
            get
            {
                int width = 0, height = 0;
                GetSystemExtImpl(nativeDisplay, out width, out height);
                return width;
            }
        }

        public int systemHeight
        {
            get
            {
                int width = 0, height = 0;
                GetSystemExtImpl(nativeDisplay, out width, out height);
                return height;
            }
        }

        public RenderBuffer colorBuffer
        {
            get
            {
                RenderBuffer color, depth;
                GetRenderingBuffersImpl(nativeDisplay, out color, out depth);
                return color;
            }
        }

        public RenderBuffer depthBuffer
        {
            get
            {
                RenderBuffer color, depth;
                GetRenderingBuffersImpl(nativeDisplay, out color, out depth);
                return depth;
            }
        }

        public void Activate() { ActivateDisplayImpl(nativeDisplay, 0, 0, 60); }
        public void Activate(int width, int height, int refreshRate) { ActivateDisplayImpl(nativeDisplay, width, height, refreshRate); }
        public void SetParams(int width, int height, int x, int y) { SetParamsImpl(nativeDisplay, width, height, x, y); }
        public void SetRenderingResolution(int w, int h) { SetRenderingResolutionImpl(nativeDisplay, w, h); }

        // x, y: the point relative to the display under it; z: that display's
        // index. Off every display the point comes back as given, on display 0.
        public static Vector3 RelativeMouseAt(Vector3 inputMouseCoordinates)
        {
            int x = (int)inputMouseCoordinates.x;
            int y = (int)inputMouseCoordinates.y;
            int relativeX = x, relativeY = y;
            int display = RelativeMouseAtImpl(x, y, out relativeX, out relativeY);
            Vector3 result;
            result.x = relativeX;
            result.y = relativeY;
            result.z = display;
            return result;
        }

        private static void RecreateDisplayList(IntPtr[] nativeDisplay)
        {
            if (nativeDisplay == null || nativeDisplay.Length == 0)
                return;
            Display[] list = new Display[nativeDisplay.Length];
            for (int i = 0; i < nativeDisplay.Length; ++i)
                list[i] = new Display(nativeDisplay[i]);
            displays = list;
            s_MainDisplay = list[0];
        }

        private static void FireDisplaysUpdated()
        {
            if (onDisplaysUpdated != null)
                onDisplaysUpdated();
        }

        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void GetSystemExtImpl(IntPtr nativeDisplay, out int w, out int h);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void GetRenderingExtImpl(IntPtr nativeDisplay, out int w, out int h);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void GetRenderingBuffersImpl(IntPtr nativeDisplay, out RenderBuffer color, out RenderBuffer depth);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetRenderingResolutionImpl(IntPtr nativeDisplay, int w, int h);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void ActivateDisplayImpl(IntPtr nativeDisplay, int width, int height, int refreshRate);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern bool SetParamsImpl(IntPtr nativeDisplay, int width, int height, int x, int y);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern int RelativeMouseAtImpl(int x, int y, out int rx, out int ry);
    }
}
