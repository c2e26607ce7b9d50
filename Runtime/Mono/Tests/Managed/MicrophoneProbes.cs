using VelkaEngine;

namespace VelkaTests
{
    // Microphones from a script; the probe answers what the script saw.
    public static class MicrophoneProbe
    {
        public static string Microphones()
        {
            string[] names = Microphone.devices;
            int min, max;
            Microphone.GetDeviceCaps(names[1], out min, out max);
            Microphone.Start(names[1], false, 1, 8000);
            string started = Microphone.IsRecording(names[1]).ToString();
            Microphone.End(names[1]);
            return string.Join(",", names) + "|" + min + "-" + max + "|" + started + "|" + Microphone.IsRecording(names[1]) + "|" +
                   Microphone.GetPosition(names[1]);
        }
    }
}
