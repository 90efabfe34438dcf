/*
 * Checks the way from a symbol's name to its pixels. The table's names must load as shapes, path
 * data must parse into the expected points, and an icon must fill its shape in one colour, either
 * through a painter or as a picture that icons alike share. The tests judge by geometry, sampled
 * pixels and pixel addresses, with no stored images to compare against.
 */
#include "ui/design/SymbolIcon.h"
#include "ui/design/SymbolPath.h"
#include "ui/design/SymbolTable.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

TEST(SymbolIconTest, EverySymbolOfTheTableHasADrawableIcon)
{
    for (const QString& name : SymbolTable::symbols()) {
        SCOPED_TRACE(name.toStdString());
        const SymbolPath symbol = SymbolIcon::symbol(name);
        ASSERT_FALSE(symbol.isNull()) << SymbolTable::fileFor(name).toStdString();
        EXPECT_EQ(symbol.viewBox, QRectF(0, 0, 16, 16));
        // Uniting a null rectangle with another gives the other, so the first part sets the bounds
        // without pulling in the origin.
        QRectF bounds;
        for (const auto& part : symbol.parts)
            bounds |= part.path.boundingRect();
        // Half a unit of overshoot is allowed on each side, so a shape may reach from -0.5 to
        // 16.5.
        EXPECT_TRUE(symbol.viewBox.adjusted(-0.5, -0.5, 0.5, 0.5).contains(bounds));
        // More than 16 of the box's 256 square units must be spanned, which fails a shape that
        // shrank to a dot or a flat line.
        EXPECT_GT(bounds.width() * bounds.height(), 16.0);
    }
    EXPECT_TRUE(SymbolTable::fileFor(QStringLiteral("no.such.symbol")).isEmpty());
}

// A move or a line adds one point, a cubic curve adds three (both control points, then its end),
// and closing adds a line back to the start. Points stay empty where ok is false, since they are
// not compared then.
struct PathCase
{
    const char* data;
    bool ok;
    QList<QPointF> points; // the path's element points, in order
};

TEST(SymbolIconTest, PathDataIsReadAsSvgReadsIt)
{
    // In the smooth curve row the last control point (1, 1) is mirrored about the current point
    // (1, 0), which gives (1, -1). The failing rows are an arc, numbers before any command and a
    // move with half a pair.
    const PathCase cases[] = {
        {"M 1 2 L 3 4 Z", true, {{1, 2}, {3, 4}, {1, 2}}},
        // a relative move followed by more pairs draws lines
        {"m 1 1 2 0 0 2 z", true, {{1, 1}, {3, 1}, {3, 3}, {1, 1}}},
        {"M1 1h3v2H0V0", true, {{1, 1}, {4, 1}, {4, 3}, {0, 3}, {0, 0}}},
        // numbers without separators: "-.5.5" is -0.5 then 0.5
        {"M0 0l-.5.5", true, {{0, 0}, {-0.5, 0.5}}},
        {"M 0 0 l 1e1 -2E-1", true, {{0, 0}, {10, -0.2}}},
        // the smooth curve reflects the previous control point
        {"M0 0C0 1 1 1 1 0S2 -1 2 0", true, {{0, 0}, {0, 1}, {1, 1}, {1, 0}, {1, -1}, {2, -1}, {2, 0}}},
        {"M0 0 A 1 1 0 0 0 2 2", false, {}},
        {"1 2", false, {}},
        {"M 1", false, {}},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.data);
        QPainterPath path;
        ASSERT_EQ(SymbolPath::parsePathData(QString::fromUtf8(c.data), path), c.ok);
        if (!c.ok)
            continue;
        QList<QPointF> points;
        for (int i = 0; i < path.elementCount(); ++i)
            points.append(path.elementAt(i));
        EXPECT_EQ(points, c.points);
    }
}

TEST(SymbolIconTest, FillsInTheGivenColourOnly)
{
    SymbolIcon icon;
    icon.setName(QStringLiteral("plus"));
    icon.setColor(QColor(31, 111, 115));
    ASSERT_TRUE(icon.valid());
    icon.setSize(QSizeF(32, 32));
    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    icon.paint(&painter);
    painter.end();
    // the middle of the plus is solid, a corner is empty
    EXPECT_EQ(image.pixelColor(16, 16), QColor(31, 111, 115));
    EXPECT_EQ(image.pixelColor(1, 1).alpha(), 0);

    // The same icon is renamed, so valid must follow the new name and not the symbol found before.
    icon.setName(QStringLiteral("no.such.symbol"));
    EXPECT_FALSE(icon.valid());
}

struct SharingCase
{
    const char* name;
    QColor color;
    QSizeF size;
    qreal scale;
    bool shared; // with a 16 by 16 "plus" in (31, 111, 115) at scale 1
    QSize pixels;
};

TEST(SymbolIconTest, IconsAlikeShareOnePictureAndOthersGetTheirOwn)
{
    SymbolIcon first;
    first.setName(QStringLiteral("plus"));
    first.setColor(QColor(31, 111, 115));
    first.setSize(QSizeF(16, 16));
    // Held until the test ends, because sharing is judged by address and needs this picture to
    // stay in use.
    const QImage reference = first.picture(1);
    ASSERT_EQ(reference.size(), QSize(16, 16));

    // Rows after the first differ from the reference in colour, size or scale, the colour by a
    // single level of blue. Pixels are the size times the scale, made whole: 16 at 2 gives 32, and
    // 10.5 at 1 gives 11.
    const SharingCase cases[] = {
        {"plus", QColor(31, 111, 115), {16, 16}, 1, true, {16, 16}},
        {"plus", QColor(31, 111, 116), {16, 16}, 1, false, {16, 16}},
        {"plus", QColor(31, 111, 115), {20, 20}, 1, false, {20, 20}},
        {"plus", QColor(31, 111, 115), {16, 16}, 2, false, {32, 32}},
        {"plus", QColor(31, 111, 115), {10.5, 10.5}, 1, false, {11, 11}},
    };
    for (const SharingCase& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2 %3x%4 at %5")
                         .arg(QLatin1String(c.name), c.color.name())
                         .arg(c.size.width())
                         .arg(c.size.height())
                         .arg(c.scale)
                         .toStdString());
        SymbolIcon icon;
        icon.setName(QString::fromLatin1(c.name));
        icon.setColor(c.color);
        icon.setSize(c.size);
        const QImage picture = icon.picture(c.scale);
        EXPECT_EQ(picture.size(), c.pixels);
        // Equal addresses mean one shared buffer; equal pixels alone would not prove sharing.
        EXPECT_EQ(picture.constBits() == reference.constBits(), c.shared);
    }

    // nothing to show, nothing drawn
    SymbolIcon none;
    // Either lack is enough for a null picture: an unknown name with a real size, or a known name
    // with no area.
    none.setName(QStringLiteral("no.such.symbol"));
    none.setSize(QSizeF(16, 16));
    EXPECT_TRUE(none.picture(1).isNull());
    SymbolIcon empty;
    empty.setName(QStringLiteral("plus"));
    empty.setSize(QSizeF(0, 0));
    EXPECT_TRUE(empty.picture(1).isNull());
}

} // namespace
