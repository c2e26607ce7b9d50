#include "Runtime/Math/Color/Half.h"

HalfConverter::HalfConverter()
{
    for (int k = 0; k < 256; ++k)
    {
        const int e = k - 127;
        if (e < -24)
        {
            m_Base[k] = 0;
            m_Shift[k] = 24;
        }
        else if (e < -14)
        {
            m_Base[k] = uint16_t(0x400 >> (-14 - e));
            m_Shift[k] = uint8_t(-e - 1);
        }
        else if (e <= 15)
        {
            m_Base[k] = uint16_t((e + 15) << 10);
            m_Shift[k] = 13;
        }
        else if (e <= 127)
        {
            m_Base[k] = 0x7C00;
            m_Shift[k] = 24;
        }
        else
        {
            // Infinity and NaN: the top ten mantissa bits pass through.
            m_Base[k] = 0x7C00;
            m_Shift[k] = 13;
        }
    }
}

const HalfConverter& GetHalfConverter()
{
    // A function-local static: concurrent first uses wait for one build
    // instead of racing on the tables.
    static const HalfConverter s_Converter;
    return s_Converter;
}
