#include "ui/design/MarkDrawing.h"

#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

const QString markFile = QStringLiteral(":/Pendro/app/desktop/app.pendro.Pendro.svg");

QImage drawn(const MarkDrawing& drawing, int side)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    drawing.paint(&painter, QSizeF(side, side));
    return image;
}

// The largest difference of one channel between two pixels.
int difference(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b)),
                     std::abs(qAlpha(a) - qAlpha(b))});
}

} // namespace

// The mark the window draws is the icon the desktop shows: drawn from the same file,
// it matches Qt's own SVG rendering of it but for the antialiased edges.
TEST(MarkDrawingTest, TheMarkLooksAsQtsSvgRenderingOfItsFile)
{
    const MarkDrawing mark = MarkDrawing::fromFile(markFile);
    ASSERT_FALSE(mark.isNull());
    EXPECT_EQ(mark.viewBox, QRectF(0, 0, 256, 256));

    if (!QImageReader::supportedImageFormats().contains("svg"))
        GTEST_SKIP() << "no SVG image plugin to compare with";
    for (const int side : {64, 136, 256}) {
        SCOPED_TRACE(side);
        QImageReader svg(markFile);
        svg.setScaledSize(QSize(side, side));
        const QImage theirs = svg.read().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        ASSERT_FALSE(theirs.isNull());
        const QImage ours = drawn(mark, side);
        int far = 0;
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                if (difference(ours.pixel(x, y), theirs.pixel(x, y)) > 24)
                    ++far;
            }
        }
        // edges may differ by their antialiasing; no area may
        EXPECT_LT(far, side * 2) << "pixels far apart: " << far;
        // the centre of the ring's stroke, the square's corner outside its rounding
        EXPECT_LE(
            difference(ours.pixel(side / 2, side * (128 - 66) / 256), theirs.pixel(side / 2, side * (128 - 66) / 256)),
            24);
        EXPECT_EQ(qAlpha(ours.pixel(side * 18 / 256, side * 18 / 256)), 0);
    }
}

struct SvgCase
{
    const char* name;
    const char* svg;
    bool drawable;
};

// What the subset lacks makes no drawing at all, rather than a part of one.
TEST(MarkDrawingTest, WhatTheSubsetLacksDrawsNothing)
{
    const SvgCase cases[] = {
        {"filled rectangle", R"svg(<svg viewBox="0 0 10 10"><rect width="10" height="10" fill="#123456"/></svg>)svg",
         true},
        {"stroked path", R"svg(<svg viewBox="0 0 10 10"><path d="M1 1L9 9" fill="none" stroke="red"/></svg>)svg", true},
        {"gradient by id",
         R"svg(<svg viewBox="0 0 10 10"><defs><linearGradient id="g"><stop offset="0" stop-color="#000"/></linearGradient></defs><circle r="3" fill="url(#g)"/></svg>)svg",
         true},
        {"unknown gradient", R"svg(<svg viewBox="0 0 10 10"><rect width="1" height="1" fill="url(#none)"/></svg>)svg",
         false},
        {"transform", R"svg(<svg viewBox="0 0 10 10"><rect width="1" height="1" transform="rotate(9)"/></svg>)svg",
         false},
        {"image", R"svg(<svg viewBox="0 0 10 10"><image href="x.png"/></svg>)svg", false},
        {"arc", R"svg(<svg viewBox="0 0 10 10"><path d="M0 0A1 1 0 0 0 2 2"/></svg>)svg", false},
        {"no size", R"svg(<svg><rect width="1" height="1"/></svg>)svg", false},
        {"broken", R"svg(<svg viewBox="0 0 10 10"><rect)svg", false},
    };
    for (const SvgCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(!MarkDrawing::fromSvg(QByteArray(c.svg)).isNull(), c.drawable);
    }
}
