using System;
using VelkaEngine;

namespace VelkaTests
{
    // Passes set from a script; each probe answers what the script saw.
    public static class MaterialProbe
    {
        public static string SetPass(Material material, int pass)
        {
            try
            {
                return material.SetPass(pass).ToString();
            }
            catch (NullReferenceException)
            {
                return "NullReferenceException";
            }
        }
    }
}
