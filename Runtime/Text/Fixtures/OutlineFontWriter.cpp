/*
 * Assembles a complete TrueType file in memory from polygon outlines. WriteOutlineFont walks the
 * glyphs once to fill the outline, offset and metric tables together with the overall bounds and
 * maxima, then writes the header tables that need those totals, and last joins all tables behind a
 * directory. Glyph numbers follow list order, starting at 1 after .notdef, and the tables depend
 * on that shared numbering. Characters must be ascending and unique, and coordinates and their
 * differences must fit 16 bits.
 */
#include "Runtime/Text/Fixtures/OutlineFontWriter.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace
{
// A growing byte buffer that writes numbers high byte first, as TrueType requires, whatever the
// byte order of the machine.
struct Bytes
{
    std::vector<uint8_t> data;
    void U8(unsigned v) { data.push_back(uint8_t(v)); }
    // Only the low 16 bits survive: 0x1234 becomes 12 34, and larger values lose their upper part
    // silently.
    void U16(unsigned v)
    {
        U8(v >> 8);
        U8(v);
    }
    // Negative values go out in two's complement: -124 becomes FF 84.
    void I16(int v) { U16(unsigned(uint16_t(int16_t(v)))); }
    void U32(uint32_t v)
    {
        U16(v >> 16);
        U16(v & 0xFFFF);
    }
    void Pad()
    {
        while (data.size() % 4 != 0)
            U8(0);
    }
};

// Each input byte becomes one 16-bit unit, which is right for ASCII names; multi-byte UTF-8 would
// come out as separate characters. The unsigned loop variable prevents sign extension of bytes
// above 0x7F.
void Utf16BE(Bytes& out, const std::string& text)
{
    for (unsigned char c : text)
        out.U16(c);
}

struct Bounds
{
    int xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};

Bounds GlyphBounds(const OutlineGlyph& glyph)
{
    Bounds b;
    // The first point seeds the box, so a glyph starting at x = 64 gets xMin 64 and not 0. A glyph
    // without points keeps the all-zero box.
    bool first = true;
    for (const auto& contour : glyph.contours)
        for (const OutlinePoint& p : contour)
        {
            if (first)
            {
                b = {p.x, p.y, p.x, p.y};
                first = false;
            }
            b.xMin = std::min<int>(b.xMin, p.x);
            b.yMin = std::min<int>(b.yMin, p.y);
            b.xMax = std::max<int>(b.xMax, p.x);
            b.yMax = std::max<int>(b.yMax, p.y);
        }
    return b;
}
} // namespace

std::vector<OutlinePoint> OutlineRectangle(int x0, int y0, int x1, int y1)
{
    // Clockwise, as TrueType outer contours go.
    return {{int16_t(x0), int16_t(y0)}, {int16_t(x0), int16_t(y1)}, {int16_t(x1), int16_t(y1)}, {int16_t(x1), int16_t(y0)}};
}

OutlineGlyph OutlineSquareGlyph(uint16_t character, int x0, int y0, int x1, int y1, uint16_t advance)
{
    OutlineGlyph glyph;
    glyph.character = character;
    glyph.advance = advance;
    glyph.contours.push_back(OutlineRectangle(x0, y0, x1, y1));
    return glyph;
}

std::vector<char> WriteOutlineFont(const OutlineFont& font)
{
    // Glyph 0 is the empty .notdef.
    const size_t glyphCount = font.glyphs.size() + 1;
    // Starts at zero and only grows, so the font-wide box includes the origin, unlike the box of a
    // single glyph.
    Bounds all;
    size_t maxPoints = 0, maxContours = 0;
    Bytes glyf, loca, hmtx;
    unsigned maxAdvance = 0;
    // The empty .notdef starts and ends at 0.
    loca.U32(0);
    // The offset table needs one entry more than there are glyphs: these two plus one per listed
    // glyph make glyphCount + 1.
    loca.U32(0);
    hmtx.U16(font.unitsPerEm / 2);
    hmtx.I16(0);
    for (const OutlineGlyph& glyph : font.glyphs)
    {
        const Bounds b = GlyphBounds(glyph);
        all.xMin = std::min(all.xMin, b.xMin);
        all.yMin = std::min(all.yMin, b.yMin);
        all.xMax = std::max(all.xMax, b.xMax);
        all.yMax = std::max(all.yMax, b.yMax);
        maxAdvance = std::max<unsigned>(maxAdvance, glyph.advance);
        hmtx.U16(glyph.advance);
        hmtx.I16(b.xMin);
        if (!glyph.contours.empty())
        {
            size_t points = 0;
            glyf.I16(int(glyph.contours.size()));
            glyf.I16(b.xMin);
            glyf.I16(b.yMin);
            glyf.I16(b.xMax);
            glyf.I16(b.yMax);
            for (const auto& contour : glyph.contours)
            {
                // End points count on through the contours: two rectangles of four points give 3
                // and 7.
                points += contour.size();
                glyf.U16(unsigned(points - 1));
            }
            glyf.U16(0); // no instructions
            for (size_t i = 0; i < points; ++i)
                glyf.U8(0x01); // on curve, 16-bit deltas
            // Coordinates are stored as differences that carry on across contours. For a box from
            // x 64 to 576 they are 64, 0, 512, 0, and a next contour starting at 448 begins with
            // -128. All x values come before the y values.
            int last = 0;
            for (const auto& contour : glyph.contours)
                for (const OutlinePoint& p : contour)
                {
                    glyf.I16(p.x - last);
                    last = p.x;
                }
            last = 0;
            for (const auto& contour : glyph.contours)
                for (const OutlinePoint& p : contour)
                {
                    glyf.I16(p.y - last);
                    last = p.y;
                }
            glyf.Pad();
            maxPoints = std::max(maxPoints, points);
            maxContours = std::max(maxContours, glyph.contours.size());
        }
        // Taken after padding, this is both the end of this glyph and the start of the next. A
        // glyph without contours repeats the previous offset, which marks it as empty.
        loca.U32(uint32_t(glyf.data.size()));
    }
    const unsigned macStyle = (font.bold ? 1u : 0u) | (font.italic ? 2u : 0u);

    Bytes head;
    head.U32(0x00010000);
    head.U32(0x00010000);
    head.U32(0); // checksum adjustment, unchecked by readers
    head.U32(0x5F0F3CF5);
    head.U16(0x000B);
    head.U16(font.unitsPerEm);
    for (int i = 0; i < 4; ++i)
        head.U32(0); // created, modified
    head.I16(all.xMin);
    head.I16(all.yMin);
    head.I16(all.xMax);
    head.I16(all.yMax);
    head.U16(macStyle);
    head.U16(8);
    head.I16(2);
    // Must agree with the 32-bit entries written to loca above.
    head.I16(1); // long offsets
    head.I16(0);

    Bytes hhea;
    hhea.U32(0x00010000);
    hhea.I16(font.ascender);
    hhea.I16(font.descender);
    hhea.I16(0);
    hhea.U16(maxAdvance);
    hhea.I16(0);
    hhea.I16(0);
    hhea.I16(all.xMax);
    hhea.I16(1);
    hhea.I16(0);
    hhea.I16(0);
    for (int i = 0; i < 4; ++i)
        hhea.I16(0);
    hhea.I16(0);
    hhea.U16(unsigned(glyphCount));

    Bytes maxp;
    maxp.U32(0x00010000);
    maxp.U16(unsigned(glyphCount));
    maxp.U16(unsigned(maxPoints));
    maxp.U16(unsigned(maxContours));
    maxp.U16(0);
    maxp.U16(0);
    maxp.U16(2);
    for (int i = 0; i < 8; ++i)
        maxp.U16(0);

    Bytes cmap;
    const size_t segments = font.glyphs.size() + 1;
    cmap.U16(0);
    cmap.U16(1);
    cmap.U16(3);
    cmap.U16(1);
    cmap.U32(12);
    cmap.U16(4);
    // The length is 16 fixed bytes plus four arrays of 2-byte values, one value per segment in
    // each.
    cmap.U16(unsigned(16 + segments * 8));
    cmap.U16(0);
    cmap.U16(unsigned(segments * 2));
    // Finds the largest power of two not above the segment count. With 95 characters there are 96
    // segments, giving power 64 and log2 6, so the three search fields become 128, 6 and 64.
    unsigned power = 1, log2 = 0;
    while (power * 2 <= segments)
    {
        power *= 2;
        ++log2;
    }
    cmap.U16(power * 2);
    cmap.U16(log2);
    cmap.U16(unsigned(segments * 2 - power * 2));
    for (const OutlineGlyph& glyph : font.glyphs)
        cmap.U16(glyph.character);
    // The format demands a closing segment at 0xFFFF; its delta of 1 further down wraps it to
    // glyph 0.
    cmap.U16(0xFFFF);
    cmap.U16(0);
    for (const OutlineGlyph& glyph : font.glyphs)
        cmap.U16(glyph.character);
    cmap.U16(0xFFFF);
    // The delta is added to the character modulo 65536 to get the glyph number: for a space listed
    // first, 1 - 32 becomes 0xFFE1, and 32 + 0xFFE1 wraps to 1.
    for (size_t i = 0; i < font.glyphs.size(); ++i)
        cmap.U16(unsigned(uint16_t(i + 1 - font.glyphs[i].character)));
    cmap.U16(1);
    for (size_t i = 0; i < segments; ++i)
        cmap.U16(0);

    Bytes name;
    const std::string fullName = font.family + " " + font.styleName;
    const std::string names[] = {font.family, font.styleName, fullName};
    const unsigned ids[] = {1, 2, 4};
    name.U16(0);
    name.U16(3);
    // Strings begin after the 6-byte header and three 12-byte records, at 42; the record offsets
    // count from there.
    name.U16(6 + 3 * 12);
    unsigned offset = 0;
    for (int i = 0; i < 3; ++i)
    {
        name.U16(3);
        name.U16(1);
        name.U16(0x409);
        name.U16(ids[i]);
        name.U16(unsigned(names[i].size() * 2));
        name.U16(offset);
        offset += unsigned(names[i].size() * 2);
    }
    for (const std::string& text : names)
        Utf16BE(name, text);

    // The map sorts the tags, as the directory requires, and gives both loops below the same
    // order, so the offsets match where the tables land.
    const std::map<std::string, const Bytes*> tables = {{"cmap", &cmap}, {"glyf", &glyf}, {"head", &head}, {"hhea", &hhea},
                                                        {"hmtx", &hmtx}, {"loca", &loca}, {"maxp", &maxp}, {"name", &name}};
    Bytes out;
    out.U32(0x00010000);
    out.U16(unsigned(tables.size()));
    // The search fields 128 and 3 fit eight tables (8 * 16, and 2 to the power 3) and hold up to
    // fifteen.
    out.U16(128);
    out.U16(3);
    out.U16(unsigned(tables.size() * 16 - 128));
    uint32_t at = uint32_t(12 + tables.size() * 16);
    for (const auto& [tag, table] : tables)
    {
        for (char c : tag)
            out.U8(uint8_t(c));
        out.U32(0);
        out.U32(at);
        out.U32(uint32_t(table->data.size()));
        // Rounds up the same way Pad does, while the directory keeps the true length: the 54-byte
        // head table takes up 56.
        at += uint32_t((table->data.size() + 3) & ~size_t(3));
    }
    for (const auto& entry : tables)
    {
        out.data.insert(out.data.end(), entry.second->data.begin(), entry.second->data.end());
        out.Pad();
    }
    return std::vector<char>(out.data.begin(), out.data.end());
}
