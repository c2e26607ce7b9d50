using System.Runtime.CompilerServices;
using VelkaEngine.Networking;

namespace VelkaTests
{
    // The script side of the transport benchmark: the native loop's sends,
    // steps and receives, the messages going through the script API. Step is
    // the benchmark's own call, which runs one host step.
    public static class QornBenchProbe
    {
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Step();

        public static int Transfer(int host, int connection, int count)
        {
            byte[] message = new byte[100];
            for (int i = 0; i < message.Length; ++i)
                message[i] = 0x42;
            byte[] buffer = new byte[2048];
            int sent = 0, received = 0, idle = 0;
            while (received < count && idle < 1000)
            {
                // About one bus's worth in flight, so no send is refused.
                for (int burst = 0; burst < 64 && sent < count && sent - received < 512; ++burst, ++sent)
                {
                    byte error;
                    if (!NetworkTransport.Send(host, connection, 0, message, message.Length, out error))
                        break;
                }
                Step();
                int before = received;
                int fromHost, fromConnection, channel, size;
                byte receiveError;
                while (NetworkTransport.Receive(out fromHost, out fromConnection, out channel, buffer, buffer.Length, out size, out receiveError) ==
                       NetworkEventType.DataEvent)
                    ++received;
                idle = received == before && sent == count ? idle + 1 : 0;
            }
            return received;
        }
    }
}
