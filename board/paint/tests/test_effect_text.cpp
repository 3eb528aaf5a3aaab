/*
 * Renders text through `renderEffectText` and `paintEffectText` under a range of `TextEffect`
 * settings and measures the resulting pixels. The settings tested are shadow, blur, spray, angle,
 * gradient, texture, outline, mirror and alpha. `opaqueCount` and `meanOpaque` reduce each image
 * to a coverage count and a mean colour. Each rendered image must have the size that
 * `effectTextSize` predicts. Painting must stay inside the given area, and huge text must stay
 * under `kMaxEffectTextPixels` while still showing glyphs.
 */
#include "board_paint/effect_text.h"
#include "test_support/test_fonts.h"

#include <QPainter>
#include <gtest/gtest.h>

using namespace qlkb::paint;

namespace {

// Sizes in pixels: 53 is 40 points on a 96 dpi screen.
QFont testFont(int pixelSize = 53)
{
    return qlkb::test::testFont(pixelSize);
}

// Only pixels with alpha above 200 are counted, so faint antialiased edges and soft shadow fringes
// do not inflate the count.
int opaqueCount(const QImage &image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += qAlpha(image.pixel(x, y)) > 200;
    return n;
}

// Mean colour of the fully covered pixels in the columns [from, to) of the image.
QColor meanOpaque(const QImage &premultiplied, int from, int to)
{
    // The image is converted so that `pixel()` yields unpremultiplied channels. Only pixels with
    // alpha 255 are averaged, so edges blended with transparency do not pull the mean away from
    // the fill colour.
    const QImage image = premultiplied.convertToFormat(QImage::Format_ARGB32);
    double r = 0, g = 0, b = 0;
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = from; x < to; ++x) {
            const QRgb c = image.pixel(x, y);
            if (qAlpha(c) == 255)
                r += qRed(c), g += qGreen(c), b += qBlue(c), ++n;
        }
    // With no fully opaque pixels this returns an invalid `QColor`, which never equals an expected
    // colour, so an empty render fails the comparisons.
    return n ? QColor(static_cast<int>(r / n), static_cast<int>(g / n), static_cast<int>(b / n)) : QColor();
}

} // namespace

TEST(EffectText, SizeMatchesTheRenderedImageForEveryEffect)
{
    // `effects[0]` is left at its defaults, giving a plain render as the baseline.
    std::vector<TextEffect> effects(6);
    effects[1].shadow = true;
    effects[1].shadowOffsetX = -20;
    effects[1].shadowOffsetY = 7;
    effects[2].blur = 100;
    effects[2].spray = 100;
    effects[3].angle = 45;
    effects[4].angle = -90;
    effects[5].angle = 1000; // clamped to 360: no turn
    for (const auto &e : effects) {
        // The mixed CJK and Latin string exercises both scripts. Callers can only lay out text
        // before rendering if this size matches for every effect.
        const QImage image = renderEffectText(QStringLiteral("生产看板 Board"), testFont(), Qt::black, e);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), effectTextSize(QStringLiteral("生产看板 Board"), testFont(), e)) << e.angle;
    }
    // Empty text gives a null image and an empty size rather than a zero-sized render.
    EXPECT_TRUE(renderEffectText(QString(), testFont(), Qt::black, {}).isNull());
    EXPECT_TRUE(effectTextSize(QString(), testFont(), {}).isEmpty());
    // A quarter turn swaps width and height (within the rounding margin).
    TextEffect turned;
    turned.angle = 90;
    const QSize flat = effectTextSize(QStringLiteral("看板"), testFont(), {});
    const QSize upright = effectTextSize(QStringLiteral("看板"), testFont(), turned);
    // The 3-pixel tolerance absorbs the rounding of the turned bounding box.
    EXPECT_NEAR(upright.width(), flat.height(), 3);
    EXPECT_NEAR(upright.height(), flat.width(), 3);
}

TEST(EffectText, GlyphsTakeTheFontColourOrTheGradient)
{
    const QImage plain = renderEffectText(QStringLiteral("HHHHHHHH"), testFont(80), QColor(200, 0, 0), {});
    // Requiring more than 200 covered pixels makes sure glyphs were actually drawn before the mean
    // colour is checked against the exact font colour.
    EXPECT_GT(opaqueCount(plain), 200);
    EXPECT_EQ(meanOpaque(plain, 0, plain.width()), QColor(200, 0, 0));

    struct Case
    {
        int style;
        bool startOnLeft; // for the horizontal styles: which colour the left quarter shows
    };
    TextEffect e;
    e.gradual = true;
    e.gradualStart = QColor(255, 0, 0);
    e.gradualEnd = QColor(0, 0, 255);
    // Red is the start colour and blue the end colour. Styles 0 and 7 put the start on the left,
    // and style 1 reverses it. Each case is checked in both the left and the right quarter.
    for (auto [style, startOnLeft] : {Case{0, true}, Case{1, false}, Case{7, true}}) {
        e.gradualStyle = style;
        const QImage image = renderEffectText(QStringLiteral("HHHHHHHH"), testFont(80), Qt::black, e);
        const QColor left = meanOpaque(image, 0, image.width() / 4);
        const QColor right = meanOpaque(image, image.width() * 3 / 4, image.width());
        EXPECT_EQ(left.red() > left.blue(), startOnLeft) << style;
        EXPECT_EQ(right.blue() > right.red(), startOnLeft) << style;
    }
    // From the centre to left and right: start colour in the middle, end colour at both ends.
    e.gradualStyle = 4;
    const QImage centred = renderEffectText(QStringLiteral("HHHHHHHH"), testFont(80), Qt::black, e);
    const int w = centred.width();
    // The middle fifth must lean red (the start colour), and the outer sixths on both sides must
    // lean blue (the end colour).
    EXPECT_GT(meanOpaque(centred, w * 2 / 5, w * 3 / 5).red(), 150);
    EXPECT_GT(meanOpaque(centred, 0, w / 6).blue(), 150);
    EXPECT_GT(meanOpaque(centred, w * 5 / 6, w).blue(), 150);
}

TEST(EffectText, ShadowOpacityOutlineAndMirror)
{
    TextEffect invisible;
    invisible.alpha = 0;
    // Alpha 0 hides the text entirely, so no pixel reaches the alpha threshold.
    EXPECT_EQ(opaqueCount(renderEffectText(QStringLiteral("看板"), testFont(), Qt::black, invisible)), 0);

    // The copy keeps alpha 0, so only the shadow can appear. With `shadowAlpha` 100 and no blur,
    // the test expects fully opaque pixels of exactly the shadow colour.
    TextEffect shadowOnly = invisible;
    shadowOnly.shadow = true;
    shadowOnly.shadowAlpha = 100;
    shadowOnly.shadowBlur = 0;
    shadowOnly.shadowColor = QColor(0, 200, 0);
    const QImage shadow = renderEffectText(QStringLiteral("看板"), testFont(), Qt::black, shadowOnly);
    EXPECT_GT(opaqueCount(shadow), 100);
    EXPECT_EQ(meanOpaque(shadow, 0, shadow.width()), QColor(0, 200, 0));

    // An outlined square is hollow; a filled one is not.
    TextEffect outline;
    outline.outline = true;
    const QString square = QStringLiteral("■");
    const QImage filled = renderEffectText(square, testFont(160), Qt::black, {});
    const QImage hollow = renderEffectText(square, testFont(160), Qt::black, outline);
    // Equal sizes mean both centre pixels sample the same spot inside the square.
    ASSERT_EQ(filled.size(), hollow.size());
    EXPECT_GT(qAlpha(filled.pixel(filled.rect().center())), 200);
    EXPECT_EQ(qAlpha(hollow.pixel(hollow.rect().center())), 0);

    TextEffect mirror;
    mirror.horzMirror = true;
    const QImage straight = renderEffectText(QStringLiteral("AB看"), testFont(), Qt::black, {});
    // Mirroring must match `QImage::mirrored` pixel for pixel, not just in size.
    EXPECT_EQ(renderEffectText(QStringLiteral("AB看"), testFont(), Qt::black, mirror),
              straight.mirrored(true, false));
    mirror.vertMirror = true;
    EXPECT_EQ(renderEffectText(QStringLiteral("AB看"), testFont(), Qt::black, mirror),
              straight.mirrored(true, true));
}

TEST(EffectText, TextureFillsTheGlyphs)
{
    QImage tex(8, 8, QImage::Format_RGB32);
    tex.fill(QColor(255, 200, 0));
    TextEffect e;
    e.texture = true;
    e.texturePicture = tex;
    for (int mode : {0, 1, 9}) { // tiled, stretched, out of range (tiled)
        e.textureMode = mode;
        const QImage image = renderEffectText(QStringLiteral("HHHH"), testFont(80), Qt::blue, e);
        // An 8x8 texture of one colour looks the same whether tiled or stretched. The mean must
        // therefore be the texture colour and never the blue font colour.
        EXPECT_EQ(meanOpaque(image, 0, image.width()), QColor(255, 200, 0)) << mode;
    }
    // Centred and normal place the picture once: a picture larger than the text covers it all.
    QImage large(2000, 400, QImage::Format_RGB32);
    large.fill(QColor(0, 160, 160));
    e.texturePicture = large;
    for (int mode : {2, 3}) {
        e.textureMode = mode;
        const QImage image = renderEffectText(QStringLiteral("HHHH"), testFont(80), Qt::blue, e);
        EXPECT_EQ(meanOpaque(image, 0, image.width()), QColor(0, 160, 160)) << mode;
    }
    // Texture on without a picture keeps the font colour.
    e.texturePicture = QImage();
    // Only columns 0 to 49 are sampled, which is enough to see the font colour.
    EXPECT_EQ(meanOpaque(renderEffectText(QStringLiteral("HHHH"), testFont(80), Qt::blue, e), 0, 50),
              QColor(Qt::blue));
}

TEST(EffectText, PaintsOnlyInsideItsArea)
{
    QImage canvas(400, 200, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    const QRect area(50, 50, 120, 40); // far smaller than the text
    TextEffect e;
    e.shadow = true;
    e.blur = 30;
    e.angle = 30;
    // Shadow, blur and a 30-degree turn all spread the drawing beyond the text's plain bounds. The
    // clip must still hold: one covered pixel outside `area` fails.
    QPainter p(&canvas);
    paintEffectText(p, area, QStringLiteral("安全生产 质量第一"), testFont(64), Qt::red, e, Qt::AlignCenter);
    p.end();
    int outside = 0, inside = 0;
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x)
            (area.contains(x, y) ? inside : outside) += qAlpha(canvas.pixel(x, y)) != 0;
    EXPECT_EQ(outside, 0);
    EXPECT_GT(inside, 0);
}

TEST(EffectText, HugeTextStaysWithinTheImageLimitAndStillShows)
{
    TextEffect e;
    e.shadow = true;
    e.blur = 10;
    struct Case
    {
        QString text;
        QFont font;
    };
    const Case cases[] = {
        {QString(20000, QChar(0x677F)), testFont(64)}, // a marquee message of 20000 characters
        {QString(40, QChar(0x677F)), testFont(533)},   // a long title at a giant size
    };
    for (const auto &c : cases) {
        const QImage image = renderEffectText(c.text, c.font, Qt::red, e);
        // The product is computed in `qint64` because `int` could overflow on an uncapped size.
        EXPECT_LE(qint64(image.width()) * image.height(), kMaxEffectTextPixels);

        // Tall enough for the first glyph's top below the line's ascent at 533 pixels.
        QImage canvas(300, 400, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::transparent);
        QPainter p(&canvas);
        // Even with a capped image, painting at the top left must still leave visible glyphs.
        paintEffectText(p, canvas.rect(), c.text, c.font, Qt::red, e, Qt::AlignLeft | Qt::AlignTop);
        p.end();
        EXPECT_GT(opaqueCount(canvas), 100) << c.font.pixelSize();
    }
}
