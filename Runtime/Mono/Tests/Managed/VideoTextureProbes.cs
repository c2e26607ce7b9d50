using System;
using System.Globalization;
using VelkaEngine;

namespace VelkaTests
{
    // Movie and webcam textures from a script; each probe answers what the
    // script saw, "|"-separated. The webcam probes share one texture, which
    // the test updates between them.
    public static class VideoTextureProbe
    {
        static WebCamTexture camera;

        static string Bytes(Color c)
        {
            return (int)(c.r * 255 + 0.5f) + "," + (int)(c.g * 255 + 0.5f) + "," + (int)(c.b * 255 + 0.5f) + "," + (int)(c.a * 255 + 0.5f);
        }

        static string Bytes(Color32 c)
        {
            return c.r + "," + c.g + "," + c.b + "," + c.a;
        }

        public static string Movie(MovieTexture movie)
        {
            string before = movie.isReadyToPlay + "|" + movie.duration.ToString(CultureInfo.InvariantCulture) + "|" + movie.loop + "|" +
                            movie.isPlaying + "|" + (movie.audioClip == null);
            movie.loop = true;
            movie.Play();
            string playing = movie.loop + "," + movie.isPlaying;
            movie.Pause();
            string paused = movie.isPlaying.ToString();
            movie.Play();
            return before + "|" + playing + "|" + paused + "|" + movie.isPlaying;
        }

        public static string StopMovie(MovieTexture movie)
        {
            movie.Stop();
            return movie.isPlaying.ToString();
        }

        public static string WebCamOpen()
        {
            WebCamDevice[] devices = WebCamTexture.devices;
            string names = "";
            foreach (WebCamDevice d in devices)
                names += (names.Length == 0 ? "" : ",") + d.name + (d.isFrontFacing ? "+" : "-");
            camera = new WebCamTexture(devices[1].name, 640, 480, 30);
            string made = camera.deviceName + "|" + camera.requestedWidth + "x" + camera.requestedHeight + "@" +
                          camera.requestedFPS.ToString(CultureInfo.InvariantCulture) + "|" + camera.isPlaying;
            string stopped = Bytes(camera.GetPixel(0, 0)) + "," + camera.GetPixels(0, 0, 2, 2).Length + "," +
                             Bytes(camera.GetPixels(0, 0, 2, 2)[3]);
            camera.Play();
            return names + "|" + made + "|" + stopped + "|" + camera.isPlaying + "|" + camera.width + "x" + camera.height + "|" +
                   camera.videoRotationAngle + "|" + camera.videoVerticallyMirrored;
        }

        public static string WebCamUpdated()
        {
            return camera.didUpdateThisFrame.ToString();
        }

        // A pixel read three ways, the block and frame reads' sizes, and the
        // reads refused.
        public static string WebCamRead()
        {
            Color32[] frame = camera.GetPixels32();
            Color[] block = camera.GetPixels(4, 2, 3, 2);
            int w = camera.width;
            string answer = Bytes(camera.GetPixel(5, 3)) + "|" + Bytes(block[1 * 3 + 1]) + "|" + Bytes(frame[3 * w + 5]) + "|" + frame.Length +
                            "|" + block.Length + "|" + Bytes(camera.GetPixel(w + 10, -4)) + "|" + Bytes(frame[w - 1]);
            Color32[] mine = new Color32[frame.Length];
            Color32[] same = camera.GetPixels32(mine);
            answer += "|" + (same == mine) + "|" + Bytes(mine[3 * w + 5]);
            answer += "|" + (camera.GetPixels32(new Color32[7]) == null) + "|" + (camera.GetPixels(0, 0, 65536, 65536) == null) + "|" +
                      camera.GetPixels(0, 0, 0, 5).Length;
            camera.Pause();
            answer += "|" + camera.isPlaying;
            camera.Stop();
            return answer + "|" + camera.isPlaying;
        }

        public static string NoCamera()
        {
            WebCamTexture t = new WebCamTexture();
            string answer = WebCamTexture.devices.Length + "|" + t.deviceName;
            t.Play();
            return answer + "|" + t.isPlaying;
        }

        static string Kind(Action action)
        {
            try
            {
                action();
                return "none";
            }
            catch (Exception e)
            {
                return e.GetType().Name;
            }
        }

        // A texture made for a provider's device name.
        public static string Provided()
        {
            WebCamTexture t = new WebCamTexture("Virtual Cam", 64, 48, 15);
            return t.deviceName + "|" + t.requestedWidth + "x" + t.requestedHeight + "@" +
                   t.requestedFPS.ToString(CultureInfo.InvariantCulture);
        }

        // Reads of a texture that never ran: the frame array is made at the
        // texture's size and left zero.
        public static string StoppedReads()
        {
            WebCamTexture t = new WebCamTexture();
            Color32[] frame = t.GetPixels32();
            Color[] block = t.GetPixels(0, 0, 2, 3);
            return frame.Length + "|" + t.width + "x" + t.height + "|" + Bytes(frame[frame.Length - 1]) + "|" + block.Length + "|" +
                   Bytes(block[5]) + "|" + Bytes(t.GetPixel(1, 1));
        }

        public static string DestroyedMovie(MovieTexture movie)
        {
            return Kind(() => movie.Play()) + "|" + Kind(() => movie.loop = true) + "|" + Kind(() => { float d = movie.duration; }) + "|" +
                   Kind(() => { AudioClip c = movie.audioClip; });
        }

        public static string DestroyedWebCam(WebCamTexture camera)
        {
            return Kind(() => camera.Play()) + "|" + Kind(() => camera.GetPixel(0, 0)) + "|" + Kind(() => camera.GetPixels32(null)) + "|" +
                   Kind(() => { string n = camera.deviceName; });
        }
    }
}
