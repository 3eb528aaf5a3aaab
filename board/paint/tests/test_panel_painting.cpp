/*
 * Checks the panel painting routines against exact pixel values: colour arithmetic on packed
 * colour values, per-byte blending and shading, gradient line geometry, bevel regions, and face,
 * skin and caption drawing. Most tests build a PanelShape with rectShape and derive its outline
 * with buildPanelOutline. They then pass shape, outline and a PanelLook to drawPanelFace,
 * drawPanelCaption or paintPanel, painting into an image prefilled with a sentinel colour or the
 * fill colour. The helpers make images in kPanelImageFormat and count or bound pixels by exact
 * colour, so each expectation is a traced integer result. The caption tests share CaptionFixture,
 * which turns antialiasing off so that only the fill and caption colours appear.
 */
#include "board_paint/color.h"
#include "board_paint/panel_painting.h"
#include "test_support/test_fonts.h"

#include <QFontMetricsF>
#include <QPainter>

#include <gtest/gtest.h>

using namespace qlkb::paint;

namespace {

// Every test image goes through here or oneByteImage, so all pixels share the panel format the
// painting code works on.
QImage filled(QSize size, QColor color)
{
    QImage image(size, kPanelImageFormat);
    image.fill(color);
    return image;
}

// Sets the three channel bytes of the single pixel to one value, giving a grey whose bytes the
// blend and shade tests read back directly; the format holds three bytes per pixel, as the padding
// test below relies on.
QImage oneByteImage(int value)
{
    QImage image(1, 1, kPanelImageFormat);
    uchar *row = image.scanLine(0);
    row[0] = row[1] = row[2] = static_cast<uchar>(value);
    return image;
}

// The inner bevel is forced to None, so a default shape shows only the outer bevel, and with
// PanelBevel::None for both the whole face is plain fill.
PanelShape rectShape(int w, int h, PanelBevel outer = PanelBevel::None, int bevelWidth = 1)
{
    PanelShape s;
    s.width = w;
    s.height = h;
    s.bevelOuter = outer;
    s.bevelInner = PanelBevel::None;
    s.bevelWidth = bevelWidth;
    return s;
}

// Counts only exact colour matches, which is why the caption tests turn antialiasing off: blended
// edge pixels would match neither colour.
int countPixels(const QImage &image, QColor color)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixelColor(x, y) == color;
    return n;
}

// Bounding box of the pixels that differ from `background`.
QRect inkBox(const QImage &image, QColor background)
{
    // A default QRect is empty, so an image with no pixel off the background yields an empty box,
    // which the empty-caption tests check for.
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) != background)
                box |= QRect(x, y, 1, 1);
    return box;
}

} // namespace

// Each byte of the packed value moves by 0x20 and stops at 0 or 255: 10 - 32 clamps to 0, 40
// becomes 8 and 255 becomes 223. System colours are resolved first, so the button face resolves to
// 0xF0F0F0 and the button shadow to 0xA0A0A0.
TEST(PanelColor, DarkenAndLightenResolveAndStopAtTheChannelLimits)
{
    EXPECT_EQ(darkenPanelColor(10 | (40 << 8) | (255 << 16)), 0 | (8 << 8) | (223 << 16));
    EXPECT_EQ(lightenPanelColor(223 | (224 << 8) | (0 << 16)), 255 | (255 << 8) | (32 << 16));
    EXPECT_EQ(darkenPanelColor(kSystemColorButtonFace), 0xD0D0D0);
    EXPECT_EQ(lightenPanelColor(kSystemColorButtonShadow), 0xC0C0C0);
}

TEST(PanelColor, BlendStepsTruncateTowardZero)
{
    struct Case
    {
        std::int64_t c1, c2;
        int n, k;
        std::int64_t expected;
    };
    // Each channel is c1 + (c2 - c1) * k / n. For 0x102030 to 0x302010 at step 1 of 4, the low
    // byte is 0x30 + (-0x20) / 4 = 0x28 and the high byte is 0x10 + 0x20 / 4 = 0x18. With n = 0,
    // c1 comes back unchanged, even an unresolved system colour.
    const Case cases[] = {
        {kSystemColorButtonFace, 0, 0, 0, kSystemColorButtonFace}, // no steps: as given, unresolved
        {0, kSystemColorButtonShadow, 5, 5, 0xA0A0A0},             // the last step: the end colour resolved
        {0x000000, 0x0000FF, 2, 1, 0x00007F},
        {0x0000FF, 0x000000, 2, 1, 0x000080}, // 255 - 255 / 2: the division truncates toward zero
        {0x102030, 0x302010, 4, 1, 0x182028},
        {kSystemColorButtonShadow, kSystemColorButtonFace, 106, 0, 0xA0A0A0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(blendPanelColor(c.c1, c.c2, c.n, c.k), c.expected) << c.n << " " << c.k;
}

TEST(PanelBlend, OneByteGoldenTable)
{
    struct Case
    {
        int face, background, percent, expected;
    };
    // Each byte becomes face + (background - face) * percent / 100, truncated toward zero. For 101
    // over 0 at 45, 101 * 45 / 100 = 45.45 truncates to 45, giving 56. For 255 over 0 at 99,
    // 252.45 truncates to 252, giving 3.
    const Case cases[] = {
        {200, 100, 45, 155}, {0, 255, 80, 204},   {100, 0, 45, 55}, {101, 0, 45, 56},
        {37, 220, 0, 37},    {37, 220, 100, 220}, {255, 0, 99, 3},  {0, 255, 1, 2},
    };
    for (const auto &c : cases) {
        QImage face = oneByteImage(c.face);
        blendWithBackground(face, oneByteImage(c.background), c.percent);
        const uchar *row = face.constScanLine(0);
        // All three channel bytes are checked, since a grey input must stay grey.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(row[i], c.expected) << c.face << " over " << c.background << " at " << c.percent;
    }
}

TEST(PanelBlend, CoversEveryPixelAndLeavesRowPaddingAlone)
{
    // Width 5: 15 pixel bytes in a row of 16, the last one padding.
    QImage face = filled({5, 3}, QColor(0, 0, 0));
    // A marker in the padding byte of row 1 shows whether the blend writes past the pixel bytes.
    face.scanLine(1)[15] = 7;
    // At 80 percent over black, each channel is 0 + value * 80 / 100: 100, 150 and 200 give 80,
    // 120 and 160.
    blendWithBackground(face, filled({5, 3}, QColor(100, 150, 200)), 80);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(face.pixelColor(x, y), QColor(80, 120, 160)) << x << "," << y;
    EXPECT_EQ(face.scanLine(1)[15], 7);
}

TEST(PanelSkinShades, BytesAreRaisedAndLoweredWithinTheirLimits)
{
    // Shading moves each byte by 64 and clamps: 63 darkens to 0 rather than -1, and 192 lightens
    // to 255 rather than 256.
    const int in[] = {0, 63, 64, 191, 192, 255};
    const int dark[] = {0, 0, 0, 127, 128, 191};
    const int light[] = {64, 127, 128, 255, 255, 255};
    for (int i = 0; i < 6; ++i) {
        QImage d = oneByteImage(in[i]), l = oneByteImage(in[i]);
        darkenPixels(d, 64);
        lightenPixels(l, 64);
        EXPECT_EQ(d.constScanLine(0)[0], dark[i]) << in[i];
        EXPECT_EQ(l.constScanLine(0)[0], light[i]) << in[i];
    }

    // The light copy gets +64 per channel (230 clamps to 255) and the dark copy -64 (10 clamps to
    // 0), while picture keeps the source.
    const PanelSkin skin = makePanelSkin(filled({2, 2}, QColor(10, 100, 230)));
    EXPECT_EQ(skin.light.pixelColor(1, 1), QColor(74, 164, 255));
    EXPECT_EQ(skin.dark.pixelColor(1, 1), QColor(0, 36, 166));
    EXPECT_EQ(skin.picture.pixelColor(1, 1), QColor(10, 100, 230));
    // A null source image gives an empty skin rather than shaded copies of nothing.
    EXPECT_TRUE(makePanelSkin(QImage()).isEmpty());
}

TEST(PanelGradient, BoardPanelLinesAreFourPixelsApart)
{
    // For a 1240 by 424 window, 424 / 4 gives 106 steps and 107 lines, the first at y 0 and the
    // last at y 424. Each line runs from x 1240 back to -70, so its length of 1310 covers the
    // diagonal, sqrt(1240² + 424²), about 1310.5.
    const PanelGradientLines g = panelGradientLines({1240, 424}, 0);
    EXPECT_EQ(g.penWidth, 4);
    EXPECT_EQ(g.steps, 106);
    ASSERT_EQ(g.lines.size(), 107);
    for (int k = 0; k <= 106; ++k) {
        EXPECT_EQ(g.lines[k].y1(), 4 * k);
        EXPECT_EQ(g.lines[k].y2(), 4 * k);
        EXPECT_EQ(g.lines[k].x1(), 1240);
        EXPECT_EQ(g.lines[k].x2(), -70); // as long as the diagonal, 1310.5
    }
    // Small windows still get pen width 3, so neighbouring lines overlap and leave no gaps.
    EXPECT_EQ(panelGradientLines({20, 10}, 0).penWidth, 3); // never thinner than 3
}

TEST(PanelGradient, ColourRunsInTheDirectionOfItsAngle)
{
    struct Case
    {
        int angle;
        QPoint first, last; // where the start colour lies, where the end colour lies
    };
    // The angle sets the direction of the colour run: 0 runs top to bottom, 900 left to right,
    // 1800 and -900 reverse those, and 450 and -1350 run along a diagonal. The probe points sit
    // one pixel inside the 120 by 80 window.
    const Case cases[] = {
        {0, {60, 1}, {60, 78}},     {900, {1, 40}, {118, 40}}, {1800, {60, 78}, {60, 1}},
        {-900, {118, 40}, {1, 40}}, {450, {1, 1}, {118, 78}},  {-1350, {118, 78}, {1, 1}},
    };
    // Only the blue channel differs between start and end, so blue below 20 marks the start colour
    // and blue above 235 the end colour.
    const QColor start(0, 0, 0), end(0, 0, 255);
    for (const auto &c : cases) {
        QImage image = filled({120, 80}, Qt::green);
        drawPanelGradient(image, boardColorValue(start), boardColorValue(end), c.angle);
        // The green prefill must be fully covered; a gap between lines would leave green pixels.
        EXPECT_EQ(countPixels(image, Qt::green), 0) << c.angle << ": the gradient covers the window";
        EXPECT_LT(image.pixelColor(c.first).blue(), 20) << c.angle;
        EXPECT_GT(image.pixelColor(c.last).blue(), 235) << c.angle;
    }
}

TEST(PanelBevels, LightComesFromTheTopLeftOfTheScreenAtEveryAngle)
{
    // Bevel light stays at the top left of the screen when the panel is turned half round, so both
    // angles give the same regions.
    for (const int angle : {0, 1800}) {
        PanelShape s = rectShape(40, 30, PanelBevel::Raised, 3);
        s.angle = angle;
        const auto o = buildPanelOutline(s);
        ASSERT_TRUE(o);
        PanelBevelRegions raised = panelBevelRegions(*o, s.bevelInner, s.bevelOuter);
        for (const QPoint p : {QPoint(1, 15), QPoint(20, 1)})
            EXPECT_TRUE(raised.lit.contains(p) && !raised.shaded.contains(p)) << angle;
        for (const QPoint p : {QPoint(38, 15), QPoint(20, 28)})
            EXPECT_TRUE(raised.shaded.contains(p) && !raised.lit.contains(p)) << angle;
        // The centre lies in neither band, so the bands are edge strips, not the whole face.
        EXPECT_FALSE(raised.lit.contains(QPoint(20, 15)) || raised.shaded.contains(QPoint(20, 15)));

        const PanelBevelRegions lowered = panelBevelRegions(*o, PanelBevel::None, PanelBevel::Lowered);
        // Lowered is raised with lit and shaded swapped, and Space draws the same regions as
        // Lowered.
        EXPECT_EQ(lowered.lit, raised.shaded) << angle;
        EXPECT_EQ(lowered.shaded, raised.lit) << angle;
        const PanelBevelRegions space = panelBevelRegions(*o, PanelBevel::None, PanelBevel::Space);
        EXPECT_EQ(space.lit, lowered.lit) << angle << ": every cut but raised is drawn lowered";
    }

    // The inner bevel lies inside the border band.
    PanelShape s = rectShape(40, 30, PanelBevel::None);
    s.bevelInner = PanelBevel::Raised;
    s.bevelWidthInner = 2;
    // With a border band of 3, an inner bevel of width 2 covers columns 3..4 on the left and ends
    // at column 35 on the right, so x = 1 falls in the border and gets no lit region.
    s.borderWidth = 3;
    const PanelBevelRegions inner = panelBevelRegions(*buildPanelOutline(s), s.bevelInner, s.bevelOuter);
    EXPECT_TRUE(inner.lit.contains(QPoint(4, 15)));
    EXPECT_FALSE(inner.lit.contains(QPoint(1, 15)));
    EXPECT_TRUE(inner.shaded.contains(QPoint(35, 15)));

    const PanelBevelRegions none =
        panelBevelRegions(*buildPanelOutline(rectShape(40, 30)), PanelBevel::None, PanelBevel::None);
    // With no bevel on either side, both regions are empty and drawPanelFace paints only the fill.
    EXPECT_TRUE(none.lit.isEmpty() && none.shaded.isEmpty());
}

TEST(PanelFace, OneColourFaceWithLitAndShadedBands)
{
    const PanelShape s = rectShape(40, 30, PanelBevel::Raised, 2);
    const auto o = buildPanelOutline(s);
    PanelLook look;
    look.color = 0x405060;
    look.color1 = 0x405060;
    // The image is prefilled with the fill, so only the bevel bands change: the left band is
    // lighter by 0x20 per channel (0x607080), the right band darker (0x203040).
    QImage image = filled(o->window, boardColor(look.color));
    drawPanelFace(image, s, *o, look);
    EXPECT_EQ(image.pixelColor(20, 15), boardColor(0x405060));
    EXPECT_EQ(image.pixelColor(0, 15), boardColor(0x607080));
    EXPECT_EQ(image.pixelColor(39, 15), boardColor(0x203040));

    // Without bevels the whole face is the fill.
    const PanelShape flat = rectShape(40, 30);
    QImage plain = filled(o->window, boardColor(look.color));
    drawPanelFace(plain, flat, *buildPanelOutline(flat), look);
    // Every pixel of the 40 by 30 face stays the fill, so 1200 matches.
    EXPECT_EQ(countPixels(plain, boardColor(look.color)), 40 * 30);
}

TEST(PanelFace, TwoColoursMakeAGradientWithShadedBands)
{
    const PanelShape s = rectShape(60, 200, PanelBevel::Raised, 3);
    const auto o = buildPanelOutline(s);
    PanelLook look;
    look.color = 0x000080;
    look.color1 = 0x0000FF;
    // A green prefill shows whether the gradient covers the whole window.
    QImage image = filled(o->window, Qt::green);
    drawPanelFace(image, s, *o, look);
    EXPECT_EQ(countPixels(image, Qt::green), 0);
    // The low byte, read here as red, rises from 0x80 at the top toward 0xFF at the bottom.
    EXPECT_LT(image.pixelColor(30, 10).red(), image.pixelColor(30, 190).red());
    // The lit band is the lighter gradient, the shaded band the darker one.
    EXPECT_GT(image.pixelColor(1, 100).red(), image.pixelColor(30, 100).red());
    EXPECT_LT(image.pixelColor(58, 100).red(), image.pixelColor(30, 100).red());

    // A system colour that resolves to the other colour counts as the same colour: no gradient.
    look.color = kSystemColorButtonFace;
    look.color1 = 0xF0F0F0;
    const PanelShape flat = rectShape(60, 200);
    QImage same = filled(o->window, boardColor(look.color));
    drawPanelFace(same, flat, *buildPanelOutline(flat), look);
    EXPECT_EQ(countPixels(same, QColor(0xF0, 0xF0, 0xF0)), 60 * 200);
}

TEST(PanelFace, SkinIsCentredTiledOrStretched)
{
    // Only the top-left pixel of the skin is blue, which shows where each copy of the picture
    // lands.
    QImage picture = filled({10, 10}, Qt::red);
    picture.setPixelColor(0, 0, Qt::blue);
    PanelLook look;
    look.skin = makePanelSkin(picture);

    struct Case
    {
        PanelSkinMode mode;
        QSize window;
        QList<QPoint> blue;
        int blueCount;
        QPoint background; // a pixel the skin leaves alone, or (-1, -1)
    };
    // Centre places the 10 by 10 picture at ((30 - 10) / 2, (20 - 10) / 2) = (10, 5) and leaves
    // the rest green. Tile repeats it every 10 pixels, giving 3 copies across 25 and 3 by 3 in 25
    // by 25. Stretch to 40 by 20 scales by 4 and 2, so the blue pixel becomes a 4 by 2 block of 8.
    const Case cases[] = {
        {PanelSkinMode::Center, {30, 20}, {{10, 5}}, 1, {2, 2}},
        {PanelSkinMode::Tile, {25, 10}, {{0, 0}, {10, 0}, {20, 0}}, 3, {-1, -1}},
        {PanelSkinMode::Tile, {25, 25}, {{0, 0}, {10, 10}, {20, 20}, {20, 0}, {0, 20}}, 9, {-1, -1}},
        {PanelSkinMode::Stretch, {40, 20}, {{0, 0}, {3, 1}}, 8, {-1, -1}},
    };
    for (const auto &c : cases) {
        const PanelShape s = rectShape(c.window.width(), c.window.height());
        look.skinMode = c.mode;
        QImage image = filled(c.window, Qt::green);
        drawPanelFace(image, s, *buildPanelOutline(s), look);
        for (const QPoint p : c.blue)
            EXPECT_EQ(image.pixelColor(p), QColor(Qt::blue))
                << int(c.mode) << " at " << p.x() << "," << p.y();
        const int blue = countPixels(image, Qt::blue);
        EXPECT_EQ(blue, c.blueCount) << int(c.mode);
        if (c.background.x() >= 0)
            EXPECT_EQ(image.pixelColor(c.background), QColor(Qt::green));
        else
            EXPECT_EQ(countPixels(image, Qt::green), 0) << int(c.mode);
    }

    // The bevel bands show the lighter and darker skin.
    look.skin = makePanelSkin(filled({10, 10}, QColor(100, 100, 100)));
    look.skinMode = PanelSkinMode::Tile;
    const PanelShape bevelled = rectShape(30, 30, PanelBevel::Raised, 2);
    QImage image = filled({30, 30}, Qt::green);
    drawPanelFace(image, bevelled, *buildPanelOutline(bevelled), look);
    // The bands take the light and dark skin copies: 100 + 64 = 164 and 100 - 64 = 36, with the
    // middle showing the picture.
    EXPECT_EQ(image.pixelColor(0, 15), QColor(164, 164, 164));
    EXPECT_EQ(image.pixelColor(29, 15), QColor(36, 36, 36));
    EXPECT_EQ(image.pixelColor(15, 15), QColor(100, 100, 100));
}

TEST(PanelImage, ShareOfTheBackgroundOnBothPaths)
{
    const PanelShape s = rectShape(20, 10, PanelBevel::Raised, 2);
    const auto o = buildPanelOutline(s);
    PanelLook look;
    look.color = look.color1 = 0x000000;
    const QImage background = filled({20, 10}, QColor(250, 150, 50));

    look.semiPercent = 0;
    // With semiPercent 0, the face is black and its lit band is 0 + 0x20 = 32. The Short path must
    // produce the identical image.
    QImage face = paintPanel(s, *o, look, background);
    EXPECT_EQ(face.pixelColor(10, 5), QColor(0, 0, 0));
    EXPECT_EQ(face.pixelColor(0, 5), QColor(32, 32, 32));
    EXPECT_EQ(paintPanel(s, *o, look, background, PanelPaintPath::Short), face);

    look.semiPercent = 80;
    const QImage blended = paintPanel(s, *o, look, background);
    // At 80 percent over (250, 150, 50), the black fill gives 250 * 0.8 = 200, 120 and 40. The lit
    // band gives 32 + (250 - 32) * 80 / 100 = 32 + 174 = 206, then 126 and 46.
    EXPECT_EQ(blended.pixelColor(10, 5), QColor(200, 120, 40));
    EXPECT_EQ(blended.pixelColor(0, 5), QColor(206, 126, 46));
    EXPECT_EQ(paintPanel(s, *o, look, background, PanelPaintPath::Short), blended);

    look.semiPercent = 100;
    // At 100 percent the default path returns the background exactly, while the Short path changes
    // only the fill and leaves the bands at 32.
    EXPECT_EQ(paintPanel(s, *o, look, background), background);
    const QImage shortPath = paintPanel(s, *o, look, background, PanelPaintPath::Short);
    EXPECT_EQ(shortPath.pixelColor(10, 5), QColor(250, 150, 50));
    EXPECT_EQ(shortPath.pixelColor(0, 5), QColor(32, 32, 32)) << "the bands stand unblended";

    // A null background gives a null result on this path.
    EXPECT_TRUE(paintPanel(s, *o, look, QImage()).isNull()) << "nothing before the first capture";
}

TEST(PanelCaption, AmpersandsMarkTheNextCharacter)
{
    struct Case
    {
        QString caption;
        QList<PanelCaptionPiece> pieces;
    };
    // An ampersand underlines the character after it and starts a new piece, and a doubled
    // ampersand yields one literal ampersand and ends its piece. A trailing lone ampersand yields
    // an underlined space, so "Sa&ve && &Exit" splits into six pieces and an empty caption gives
    // none.
    const Case cases[] = {
        {QStringLiteral("A&&B"), {{QStringLiteral("A&"), false}, {QStringLiteral("B"), false}}},
        {QStringLiteral("&File"), {{QStringLiteral("F"), true}, {QStringLiteral("ile"), false}}},
        {QStringLiteral("A&"), {{QStringLiteral("A"), false}, {QStringLiteral(" "), true}}},
        {QStringLiteral("&&&"), {{QStringLiteral("&"), false}, {QStringLiteral(" "), true}}},
        {QStringLiteral("Sa&ve && &Exit"),
         {{QStringLiteral("Sa"), false},
          {QStringLiteral("v"), true},
          {QStringLiteral("e &"), false},
          {QStringLiteral(" "), false},
          {QStringLiteral("E"), true},
          {QStringLiteral("xit"), false}}},
        {QString(), {}},
    };
    for (const auto &c : cases) {
        const auto pieces = panelCaptionPieces(c.caption);
        ASSERT_EQ(pieces.size(), c.pieces.size()) << c.caption.toStdString();
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            EXPECT_EQ(pieces[i].text, c.pieces[i].text) << c.caption.toStdString() << " piece " << i;
            EXPECT_EQ(pieces[i].underlined, c.pieces[i].underlined)
                << c.caption.toStdString() << " piece " << i;
        }
    }
}

namespace {

struct CaptionFixture
{
    PanelShape shape = rectShape(200, 60);
    PanelLook look;
    // Fill and caption colours are fixed so the pixel counts can tell fill, caption and the ±0x20
    // shades (0x60 and 0x20) apart.
    QColor background{0x40, 0x40, 0x40};

    CaptionFixture()
    {
        // Setting color and color1 to the same background keeps the face one flat colour, so any
        // pixel that differs is caption ink.
        look.color = look.color1 = boardColorValue(background);
        look.caption = QStringLiteral("Totals");
        look.font = qlkb::test::testFont(20);
        // Only the colours the caption is drawn in.
        look.font.setStyleStrategy(QFont::StyleStrategy(look.font.styleStrategy() | QFont::NoAntialias));
        look.fontColor = 0xFFFFFF;
    }
    QImage draw() const
    {
        const auto o = buildPanelOutline(shape);
        QImage image = filled(o->window, background);
        drawPanelCaption(image, shape, *o, look);
        return image;
    }
};

} // namespace

// The caption's line box (its advance by the font's height) goes where the alignment says, 4 pixels inside
// the frame at an edge; the glyphs' ink lies in it below the line's ascent.
TEST(PanelCaption, CentredCaptionLiesInTheMiddle)
{
    CaptionFixture f;
    const QFontMetricsF metrics(f.look.font);
    const int lineW = qRound(metrics.horizontalAdvance(f.look.caption));
    const int lineH = qRound(metrics.height());
    // tightBoundingRect is measured from the baseline, so shifting it down by the ascent places it
    // relative to the top of the line box.
    const QRectF ink = metrics.tightBoundingRect(f.look.caption).translated(0, metrics.ascent());
    const struct
    {
        PanelCaptionHAlign h;
        PanelCaptionVAlign v;
        QPoint line; // the line box's top left
    } cases[] = {
        {PanelCaptionHAlign::Center, PanelCaptionVAlign::Center, {(200 - lineW) / 2, (60 - lineH) / 2}},
        {PanelCaptionHAlign::Left, PanelCaptionVAlign::Top, {4, 4}},
        {PanelCaptionHAlign::Right, PanelCaptionVAlign::Bottom, {200 - 4 - lineW, 60 - 4 - lineH}},
    };
    for (const auto &c : cases) {
        f.look.captionHAlign = c.h;
        f.look.captionVAlign = c.v;
        const QRectF box = inkBox(f.draw(), f.background);
        const QRectF expected = ink.translated(c.line);
        ASSERT_FALSE(box.isEmpty()) << int(c.h);
        // The 2-pixel tolerance absorbs the rounding of the advance and height and the glyph
        // rasterisation.
        EXPECT_NEAR(box.left(), expected.left(), 2) << int(c.h);
        EXPECT_NEAR(box.right(), expected.right(), 2) << int(c.h);
        EXPECT_NEAR(box.top(), expected.top(), 2) << int(c.h);
        EXPECT_NEAR(box.bottom(), expected.bottom(), 2) << int(c.h);
    }
}

TEST(PanelCaption, TurnedPanelCarriesItsCaptionUpright)
{
    CaptionFixture f;
    f.shape.angle = 900;
    f.look.captionAngle = 900;
    const QImage image = f.draw();
    // Turning the shape by 900 swaps the window to 60 by 200.
    ASSERT_EQ(image.size(), QSize(60, 200));
    const QRectF box = inkBox(image, f.background);
    ASSERT_FALSE(box.isEmpty());
    // Text turned upright is much taller than wide, so the ink box's height beats twice its width.
    EXPECT_GT(box.height(), 2 * box.width()) << "the text runs up the screen";
    // The line box is centred; turned a quarter up, the line's rightward runs up the screen and its
    // downward to the right.
    const QFontMetricsF metrics(f.look.font);
    const QPointF inkOffset =
        metrics.tightBoundingRect(f.look.caption).translated(0, metrics.ascent()).center() -
        QPointF(metrics.horizontalAdvance(f.look.caption) / 2, metrics.height() / 2);
    // The line box is centred at (30, 100). The ink's offset along the line becomes an upward
    // move, and its offset down the line becomes a rightward one.
    EXPECT_NEAR(box.center().x(), 30 + inkOffset.y(), 2);
    EXPECT_NEAR(box.center().y(), 100 - inkOffset.x(), 2);
}

TEST(PanelCaption, NothingForAnEmptyCaptionOrNoColour)
{
    CaptionFixture f;
    // Alignment None is also checked, so an empty caption draws nothing whatever the alignment.
    for (const auto align : {PanelCaptionHAlign::Center, PanelCaptionHAlign::None}) {
        f.look.caption.clear();
        f.look.captionHAlign = align;
        EXPECT_TRUE(inkBox(f.draw(), f.background).isEmpty());
    }
    f.look.caption = QStringLiteral("Totals");
    // With no font colour, none of the three caption styles draws anything.
    f.look.fontColor = kColorNone;
    for (const auto look : {PanelCaption3d::Simple, PanelCaption3d::Embossed, PanelCaption3d::Pressed}) {
        f.look.caption3d = look;
        EXPECT_TRUE(inkBox(f.draw(), f.background).isEmpty()) << int(look);
    }
    // A disabled panel still writes it, in the lighter panel colour.
    f.look.enabled = false;
    f.look.caption3d = PanelCaption3d::Simple;
    // A disabled panel draws the caption in the fill lightened by 0x20, which is 0x60 on this 0x40
    // grey.
    EXPECT_GT(countPixels(f.draw(), QColor(0x60, 0x60, 0x60)), 20);
}

TEST(PanelCaption, EmbossedAndPressedUseTheLighterAndDarkerPanelColours)
{
    CaptionFixture f;
    const QColor lighter(0x60, 0x60, 0x60), darker(0x20, 0x20, 0x20);
    // A Simple caption draws in white only, so neither shade appears.
    EXPECT_EQ(countPixels(f.draw(), lighter) + countPixels(f.draw(), darker), 0);
    for (const auto look : {PanelCaption3d::Embossed, PanelCaption3d::Pressed}) {
        f.look.caption3d = look;
        const QImage image = f.draw();
        // Embossed and Pressed each add both shades, lighter and darker, around the white glyphs.
        EXPECT_GT(countPixels(image, lighter), 5) << int(look);
        EXPECT_GT(countPixels(image, darker), 5) << int(look);
    }
}

TEST(PanelCaption, TransparentCaptionIsBlendedWithTheFace)
{
    CaptionFixture f;
    f.look.semiPercent = 50;
    const auto o = buildPanelOutline(f.shape);
    const QImage black = filled(o->window, Qt::black);
    f.look.captionTransparent = false;
    // An opaque caption keeps its white pixels after the 50 percent blend.
    EXPECT_GT(countPixels(paintPanel(f.shape, *o, f.look, black), Qt::white), 20);
    f.look.captionTransparent = true;
    const QImage blended = paintPanel(f.shape, *o, f.look, black);
    EXPECT_EQ(countPixels(blended, Qt::white), 0);
    // When the caption is transparent it is blended with the face, so white 255 over black becomes
    // 255 - 255 * 50 / 100 = 255 - 127 = 128.
    EXPECT_GT(countPixels(blended, QColor(128, 128, 128)), 20); // 255 - 255 * 50 / 100
}
