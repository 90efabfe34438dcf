#include "ui/design/SharedPictures.h"

#include <QColor>
#include <gtest/gtest.h>

namespace {

QImage filled(QColor color)
{
    QImage image(4, 4, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

TEST(SharedPicturesTest, APictureInUseIsSharedAndOneLetGoIsDrawnAgain)
{
    int draws = 0;
    const auto red = [&] {
        ++draws;
        return filled(Qt::red);
    };
    QImage shown = SharedPictures::picture(QStringLiteral("test red"), red);
    EXPECT_EQ(draws, 1);

    // while one is shown, the same key gives the same pixels and draws nothing
    QImage again = SharedPictures::picture(QStringLiteral("test red"), red);
    EXPECT_EQ(draws, 1);
    EXPECT_EQ(again.constBits(), shown.constBits());

    // another key is another picture
    const QImage blue = SharedPictures::picture(QStringLiteral("test blue"), [] { return filled(Qt::blue); });
    EXPECT_EQ(blue.pixelColor(0, 0), QColor(Qt::blue));
    EXPECT_EQ(shown.pixelColor(0, 0), QColor(Qt::red));

    // once nothing shows it, it is not kept: the next one draws its own
    shown = QImage();
    again = QImage();
    SharedPictures::picture(QStringLiteral("test other"), [] { return filled(Qt::green); });
    const QImage redrawn = SharedPictures::picture(QStringLiteral("test red"), red);
    EXPECT_EQ(draws, 2);
    EXPECT_EQ(redrawn.pixelColor(0, 0), QColor(Qt::red));
}

TEST(SharedPicturesTest, NumbersInKeysAreExact)
{
    EXPECT_EQ(SharedPictures::keyOf(16), QStringLiteral("16"));
    EXPECT_EQ(SharedPictures::keyOf(0.1), QStringLiteral("0.1"));
    EXPECT_NE(SharedPictures::keyOf(0.1234567), SharedPictures::keyOf(0.1234568));
}

} // namespace
