#include "support/DesignView.h"
#include "support/ManualClock.h"
#include "ui/design/LocalCalendar.h"

#include <QDir>
#include <QQuickItem>
#include <QQuickView>
#include <QtQuickTest/quicktest.h>
#include <gtest/gtest.h>

namespace {

// The section lives beside this test, so that it can join a gallery of all parts.
QUrl sectionUrl()
{
    return QUrl::fromLocalFile(QStringLiteral(PENDRO_UI_TESTS_DIR "/gallery/ControlsSection.qml"));
}

// A theme fixed to one mode, without motion (a still picture), over a clock on
// 1 April 2025 in Berlin.
struct Gallery
{
    explicit Gallery(const QString& mode) : design(mode, false) {}

    void show() { design.show(sectionUrl(), {{QStringLiteral("calendar"), QVariant::fromValue(&calendar)}}); }
    QQuickItem* find(const char* name) const
    {
        return design.view.rootObject()->findChild<QQuickItem*>(QString::fromLatin1(name));
    }

    ManualClock clock{QDateTime::fromString(QStringLiteral("2025-04-01T10:00:00+02:00"), Qt::ISODate),
                      QTimeZone("Europe/Berlin")};
    LocalCalendar calendar{&clock, QLocale(QLocale::English, QLocale::UnitedStates)};
    DesignView design;
};

TEST(ControlsGalleryTest, EveryControlInLightAndDark)
{
    QDir().mkpath(QStringLiteral(PENDRO_SCREENSHOT_DIR));
    for (const QString& mode : {QStringLiteral("light"), QStringLiteral("dark")}) {
        SCOPED_TRACE(mode.toStdString());
        Gallery gallery(mode);
        ASSERT_NO_FATAL_FAILURE(gallery.show());
        // The second field shows its focused outline.
        QMetaObject::invokeMethod(gallery.find("focusedField"), "forceFieldFocus");
        QQuickTest::qWaitForPolish(&gallery.design.view);
        const QImage shot = gallery.design.view.grabWindow();
        ASSERT_FALSE(shot.isNull());
        EXPECT_EQ(shot.pixelColor(5, 5).rgb(), gallery.design.theme.colors().canvas.rgb());
        EXPECT_TRUE(shot.save(QStringLiteral(PENDRO_SCREENSHOT_DIR "/gallery-controls-%1.png").arg(mode)));
    }
}

} // namespace
