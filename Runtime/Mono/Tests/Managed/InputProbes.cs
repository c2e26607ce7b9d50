using System;
using VelkaEngine;

namespace VelkaTests
{
    // Input read from a script; each probe answers what the
    // script saw, "|"-separated, with exception messages in place of values.
    public static class InputProbe
    {
        static string Raised(Action call)
        {
            try
            {
                call();
                return "none";
            }
            catch (ArgumentException e)
            {
                return e.Message;
            }
            catch (Exception e)
            {
                return e.GetType().Name + ":" + e.Message;
            }
        }

        public static string Keys()
        {
            return Input.GetKey(KeyCode.None) + "|" + Input.GetKey(KeyCode.W) + "|" + Input.GetKeyDown("w") + "|" +
                   Raised(() => Input.GetKey((KeyCode)570)) + "|" + Raised(() => Input.GetKey((KeyCode)(-1))) + "|" +
                   Raised(() => Input.GetKey("Space")) + "|" + Input.GetKey("space") + "|" +
                   Raised(() => Input.GetMouseButton(7)) + "|" + Raised(() => Input.GetMouseButtonUp(-1)) + "|" +
                   Input.GetMouseButton(0) + "|" + Input.anyKeyDown + "|" + Input.GetKeyUp(KeyCode.JoystickButton19) + "|" +
                   Input.GetButton("Jump");
        }

        public static string Mouse()
        {
            Vector3 p = Input.mousePosition;
            return p.x + "," + p.y + "," + p.z + "|" + Input.mouseScrollDelta.y + "|" + Input.inputString + "|" +
                   Input.GetAxisRaw("Horizontal") + "|" + Input.mousePresent + "|" + Input.touchCount + "|" +
                   Raised(() => Input.GetTouch(0)) + "|" + Input.GetJoystickNames().Length;
        }

        public static string Sensors()
        {
            return Raised(() => Input.GetAccelerationEvent(0)) + "|" + Input.accelerationEventCount + "|" + Input.isGyroAvailable + "|" +
                   Input.gyro.attitude.w + "|" + Input.gyro.enabled + "|" + Input.location.isEnabledByUser + "|" +
                   Input.location.status + "|" + Input.location.lastData.latitude + "|" + Input.compass.rawVector.x + "|" +
                   Input.acceleration.z + "|" + (int)Input.deviceOrientation;
        }

        public static string Joysticks()
        {
            return string.Join(",", Input.GetJoystickNames()) + "|" + Input.GetAxisRaw("Horizontal") + "|" +
                   Input.GetKey("joystick 1 button 0") + "|" + Input.GetKey("joystick 2 button 0");
        }

        public static string CancelQuit()
        {
            Application.CancelQuit();
            return "cancelled";
        }
    }
}
