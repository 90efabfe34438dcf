#include "ui/design/DiagonalGradient.h"
#include "support/DesignView.h"

#include <QImage>
#include <QMutex>
#include <QPainter>
#include <QQuickView>
#include <QSGImageNode>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

namespace {

struct PointCase
{
    QSizeF size;
    QPointF at;     // as a share of the width and the height
    qreal expected; // how far from `from` to `to`
};

// The fill runs from the top-left corner to the bottom-right one across the item's
// own proportions: on a wide card the top-right corner is halfway, as on a square.
TEST(DiagonalGradientTest, RunsCornerToCornerWhateverTheShape)
{
    const PointCase cases[] = {
        {{760, 100}, {0.75, 0.25}, 0.5}, {{760, 100}, {0.25, 0.75}, 0.5}, {{760, 100}, {0.1, 0.1}, 0.1},
        {{760, 100}, {0.9, 0.9}, 0.9},   {{120, 400}, {0.8, 0.2}, 0.5},   {{120, 400}, {0.5, 0.9}, 0.7},
    };
    const QColor from(200, 0, 0);
    const QColor to(0, 0, 200);
    for (const PointCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.width() << "x" << c.size.height() << " at " << c.at.x() << ","
                                        << c.at.y());
        DiagonalGradient gradient;
        gradient.setFrom(from);
        gradient.setTo(to);
        gradient.setRadius(14);
        gradient.setSize(c.size);
        QImage image(c.size.toSize(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        gradient.paint(&painter);
        painter.end();
        const QColor seen = image.pixelColor(QPoint(int(c.at.x() * c.size.width()), int(c.at.y() * c.size.height())));
        EXPECT_NEAR(seen.red(), 200 * (1 - c.expected), 4);
        EXPECT_NEAR(seen.blue(), 200 * c.expected, 4);
        EXPECT_EQ(seen.alpha(), 255);
        // the rounded corners stay clear
        EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
        EXPECT_EQ(image.pixelColor(image.width() - 1, image.height() - 1).alpha(), 0);
    }
}

struct LayerCase
{
    const char* where;
    QPointF at; // as a share of the width and the height
    QColor expected;
};

// With a sheen and an outline the picture holds what the three layers would show,
// laid in their order: the sheen at the top, clear from the middle down, beneath the
// gradient, and the outline along the edge above it. Gradient colours of one hue and
// an opaque outline keep the expected colours plain.
TEST(DiagonalGradientTest, HoldsTheSheenBeneathAndTheOutlineAbove)
{
    const QSizeF size(400, 100);
    const QColor fill(0, 0, 200, 128); // from and to alike
    const QColor sheen(255, 255, 255, 255);
    const QColor border(200, 0, 0);
    // white beneath the half-strong blue: the two blended
    const QColor lit(127, 127, 227);
    const QColor plain(0, 0, 200, 128);
    const LayerCase cases[] = {
        {"under the top edge, the sheen at full strength", {0.5, 0.02}, lit},
        {"below the middle, no sheen", {0.5, 0.75}, plain},
        {"on the top edge, the outline", {0.5, 0.0}, border},
        {"on the left edge, the outline", {0.0, 0.5}, border},
        {"on the bottom edge, the outline", {0.5, 0.995}, border},
    };
    DiagonalGradient gradient;
    gradient.setFrom(fill);
    gradient.setTo(fill);
    gradient.setRadius(14);
    gradient.setSheen(sheen);
    gradient.setBorder(border);
    gradient.setBorderWidth(1);
    gradient.setSize(size);
    QImage image(size.toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    gradient.paint(&painter);
    painter.end();
    for (const LayerCase& c : cases) {
        SCOPED_TRACE(c.where);
        const QPoint at(std::min(int(c.at.x() * size.width()), image.width() - 1),
                        std::min(int(c.at.y() * size.height()), image.height() - 1));
        const QColor seen = image.pixelColor(at);
        EXPECT_NEAR(seen.red(), c.expected.red(), 6);
        EXPECT_NEAR(seen.green(), c.expected.green(), 6);
        EXPECT_NEAR(seen.blue(), c.expected.blue(), 6);
        EXPECT_NEAR(seen.alpha(), c.expected.alpha(), 6);
    }
}

// What the scene graph was last given for the gradient: a picture, or none, and
// the pieces it is shown in.
class WatchedGradient : public DiagonalGradient
{
public:
    struct Piece
    {
        QRectF rect;
        QRectF source;
    };
    std::atomic<int> syncs = 0;
    std::atomic<bool> holdsPicture = false;

    std::vector<Piece> pieces() const
    {
        QMutexLocker lock(&m_mutex);
        return m_pieces;
    }

protected:
    QSGNode* updatePaintNode(QSGNode* node, UpdatePaintNodeData* data) override
    {
        QSGNode* result = DiagonalGradient::updatePaintNode(node, data);
        {
            QMutexLocker lock(&m_mutex);
            m_pieces.clear();
            for (QSGNode* child = result ? result->firstChild() : nullptr; child; child = child->nextSibling()) {
                auto* image = static_cast<QSGImageNode*>(child);
                m_pieces.push_back({image->rect(), image->sourceRect()});
            }
        }
        holdsPicture = result != nullptr;
        ++syncs;
        return result;
    }

private:
    mutable QMutex m_mutex;
    std::vector<Piece> m_pieces;
};

// The picture is shown in low bands, so that a repaint of the running ring over
// the card draws each on the spot: together they show the whole picture once, in
// its place, each at most `pieceRows` device rows, and the window shows what the
// picture holds, with no seam between them.
TEST(DiagonalGradientTest, IsShownInLowBandsThatMeetWithoutASeam)
{
    struct Case
    {
        QSizeF size;
        QPointF at;
    };
    // each after the one before: bands added, taken away, moved
    const Case cases[] = {
        {{300, 125}, {10, 20}}, {{300, 16}, {10, 20}}, {{300, 17}, {10, 20}},
        {{120, 300}, {10, 20}}, {{120, 300}, {30, 5}}, {{200, 7.5}, {30, 5}},
    };
    QQuickView view;
    view.setColor(Qt::white);
    ASSERT_NO_FATAL_FAILURE(showExposed(view, QSize(340, 340)));
    const qreal scale = view.effectiveDevicePixelRatio();
    WatchedGradient gradient;
    gradient.setFrom(QColor(200, 0, 0, 200));
    gradient.setTo(QColor(0, 0, 200, 120));
    gradient.setRadius(14);
    gradient.setSheen(QColor(255, 255, 255, 140));
    gradient.setBorder(QColor(0, 120, 0));
    gradient.setParentItem(view.contentItem());
    for (const auto& [size, at] : cases) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height() << " at " << at.x() << "," << at.y());
        gradient.setSize(size);
        gradient.setPosition(at);
        // a grab syncs the scene and draws it
        const QImage shown = view.grabWindow().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const QSize picture(std::ceil(size.width() * scale), std::ceil(size.height() * scale));
        const std::vector<WatchedGradient::Piece> pieces = gradient.pieces();
        ASSERT_FALSE(pieces.empty());
        qreal row = 0;
        for (const WatchedGradient::Piece& piece : pieces) {
            EXPECT_LE(piece.source.height(), DiagonalGradient::pieceRows);
            EXPECT_EQ(piece.source, QRectF(0, row, picture.width(), piece.source.height()));
            EXPECT_EQ(piece.rect, QRectF(QPointF(0, row / scale), piece.source.size() / scale));
            row += piece.source.height();
        }
        EXPECT_EQ(row, picture.height()) << "the bands cover the picture";

        QImage expected(view.size() * scale, QImage::Format_ARGB32_Premultiplied);
        expected.setDevicePixelRatio(scale);
        expected.fill(Qt::white);
        QPainter painter(&expected);
        painter.translate(at);
        gradient.paint(&painter);
        painter.end();
        ASSERT_EQ(shown.size(), expected.size());
        int worst = 0;
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) {
                const QColor a = shown.pixelColor(x, y);
                const QColor b = expected.pixelColor(x, y);
                worst = std::max({worst, std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                                  std::abs(a.blue() - b.blue())});
            }
        }
        EXPECT_LE(worst, 2) << "the window shows the picture as painted";
    }
    gradient.setParentItem(nullptr);
}

// Most task cards hide their gradient (only the running one shows it): a hidden
// gradient lets its picture go, and paints one again when shown.
TEST(DiagonalGradientTest, HoldsAPictureOnlyWhileShown)
{
    struct Step
    {
        bool visible;
        bool holdsPicture;
    };
    const Step steps[] = {{false, false}, {true, true}, {false, false}};
    QQuickView view;
    ASSERT_NO_FATAL_FAILURE(showExposed(view, QSize(320, 200)));
    WatchedGradient gradient;
    gradient.setFrom(QColor(200, 0, 0));
    gradient.setTo(QColor(0, 0, 200));
    gradient.setSize({300, 120});
    gradient.setParentItem(view.contentItem());
    ASSERT_TRUE(QTest::qWaitFor([&] { return gradient.holdsPicture.load(); }));
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << "visible " << step.visible);
        const int syncsBefore = gradient.syncs;
        gradient.setVisible(step.visible);
        ASSERT_TRUE(QTest::qWaitFor([&] { return gradient.syncs > syncsBefore; }));
        EXPECT_EQ(gradient.holdsPicture, step.holdsPicture);
    }
    gradient.setParentItem(nullptr);
}

} // namespace
