#include "support/DesignView.h"
#include "support/ManualClock.h"
#include "support/PixelDifference.h"
#include "ui/design/LocalCalendar.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QQuickView>
#include <QSGRendererInterface>
#include <QTest>
#include <QtQuickTest/quicktest.h>
#include <gtest/gtest.h>

namespace {

// A sheet of the design gallery, drawn still (no motion) in one set of colours.
struct Sheet
{
    const char* name;
    const char* file;
    bool calendar; // its date controls take one
};

const Sheet sheets[] = {{"gallery", "Gallery.qml", false}, {"gallery-controls", "ControlsSection.qml", true}};

QString pictureFile(const Sheet& sheet, const QString& mode, const QString& renderer)
{
    return QStringLiteral(PENDRO_SCREENSHOT_DIR "/%1-%2-%3.png").arg(QLatin1String(sheet.name), mode, renderer);
}

// The sheet as this run's renderer draws it, and that renderer's name.
std::pair<QImage, QString> drawn(const Sheet& sheet, const QString& mode)
{
    ManualClock clock(QDateTime::fromString(QStringLiteral("2025-04-01T10:00:00+02:00"), Qt::ISODate),
                      QTimeZone("Europe/Berlin"));
    LocalCalendar calendar(&clock, QLocale(QLocale::English, QLocale::UnitedStates));
    DesignView design(mode, false);
    QVariantMap properties;
    if (sheet.calendar)
        properties.insert(QStringLiteral("calendar"), QVariant::fromValue(&calendar));
    design.show(QUrl::fromLocalFile(QStringLiteral(PENDRO_GALLERY_DIR "/") + QLatin1String(sheet.file)), properties);
    if (testing::Test::HasFatalFailure())
        return {};
    QQuickView& view = design.view;
    QQuickTest::qWaitForPolish(&view);
    const QImage picture = view.grabWindow().convertToFormat(QImage::Format_RGB32);
    const bool software = view.rendererInterface()->graphicsApi() == QSGRendererInterface::Software;
    return {picture, software ? QStringLiteral("software") : QStringLiteral("opengl")};
}

// The gallery's sheets look alike under the software renderer and OpenGL: the run
// under OpenGL has a run of its own under the software renderer draw them too, and
// compares. Text differs at its edges (OpenGL draws glyphs from distance fields),
// so the pictures are compared by how many pixels differ visibly, and how far.
TEST(RenderersTest, TheGalleryLooksAlikeUnderSoftwareAndOpenGL)
{
    QDir().mkpath(QStringLiteral(PENDRO_SCREENSHOT_DIR));
    QString renderer;
    for (const Sheet& sheet : sheets) {
        for (const QString mode : {QStringLiteral("light"), QStringLiteral("dark")}) {
            const auto [picture, by] = drawn(sheet, mode);
            ASSERT_FALSE(picture.isNull());
            renderer = by;
            EXPECT_TRUE(picture.save(pictureFile(sheet, mode, renderer)));
        }
    }
    if (renderer == QLatin1String("software"))
        return; // the pictures the OpenGL run compares with

    QProcess reference;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QSG_RHI_BACKEND"));
    environment.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    reference.setProcessEnvironment(environment);
    reference.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    reference.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=RenderersTest.TheGalleryLooksAlikeUnderSoftwareAndOpenGL")});
    ASSERT_TRUE(reference.waitForFinished(240000));
    ASSERT_EQ(reference.exitCode(), 0) << reference.readAllStandardOutput().toStdString();

    for (const Sheet& sheet : sheets) {
        for (const QString mode : {QStringLiteral("light"), QStringLiteral("dark")}) {
            SCOPED_TRACE(testing::Message() << sheet.name << " " << mode.toStdString());
            const QImage ours(pictureFile(sheet, mode, renderer));
            const QImage software =
                QImage(pictureFile(sheet, mode, QStringLiteral("software"))).convertToFormat(QImage::Format_RGB32);
            ASSERT_EQ(ours.size(), software.size());
            qint64 visible = 0, total = 0;
            for (int y = 0; y < ours.height(); ++y)
                for (int x = 0; x < ours.width(); ++x) {
                    const int d = channelDifference(ours.pixel(x, y), software.pixel(x, y));
                    total += d;
                    visible += d > 48 ? 1 : 0;
                }
            const double pixels = double(ours.width()) * ours.height();
            EXPECT_LT(visible / pixels, 0.01) << visible << " pixels differ visibly";
            EXPECT_LT(total / pixels, 1.5) << "mean difference";
        }
    }
}

} // namespace
