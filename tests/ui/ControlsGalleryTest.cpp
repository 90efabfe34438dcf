#include "support/ManualClock.h"
#include "support/MemoryUserDefaults.h"
#include "platform/AppearanceSource.h"
#include "ui/design/LocalCalendar.h"
#include "ui/design/ThemeManager.h"

#include <QDir>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <QtQuickTest/quicktest.h>
#include <gtest/gtest.h>

#include <memory>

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
    explicit Gallery(const QString& mode)
        : clock(QDateTime::fromString(QStringLiteral("2025-04-01T10:00:00+02:00"), Qt::ISODate), QTimeZone("Europe/Berlin")),
          calendar(&clock, QLocale(QLocale::English, QLocale::UnitedStates)), theme(&defaults, &desktop)
    {
        desktop.setAnimationsEnabled(false);
        theme.setMode(mode);
        view.engine()->addImportPath(QStringLiteral("qrc:/")); // the module's QML types
        view.setInitialProperties({{QStringLiteral("theme"), QVariant::fromValue(&theme)},
                                   {QStringLiteral("calendar"), QVariant::fromValue(&calendar)}});
        view.setSource(sectionUrl());
        view.show();
    }

    QQuickItem* find(const char* name) const { return view.rootObject()->findChild<QQuickItem*>(QString::fromLatin1(name)); }

    ManualClock clock;
    LocalCalendar calendar;
    MemoryUserDefaults defaults;
    AppearanceSource desktop;
    ThemeManager theme;
    QQuickView view;
};

TEST(ControlsGalleryTest, EveryControlInLightAndDark)
{
    QDir().mkpath(QStringLiteral(PENDRO_SCREENSHOT_DIR));
    for (const QString& mode : {QStringLiteral("light"), QStringLiteral("dark")}) {
        SCOPED_TRACE(mode.toStdString());
        Gallery gallery(mode);
        ASSERT_EQ(gallery.view.status(), QQuickView::Ready) << gallery.view.errors().value(0).toString().toStdString();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&gallery.view));
        // The second field shows its focused outline.
        QMetaObject::invokeMethod(gallery.find("focusedField"), "forceFieldFocus");
        QQuickTest::qWaitForPolish(&gallery.view);
        const QImage shot = gallery.view.grabWindow();
        ASSERT_FALSE(shot.isNull());
        EXPECT_EQ(shot.pixelColor(5, 5).rgb(), gallery.theme.colors().canvas.rgb());
        EXPECT_TRUE(shot.save(QStringLiteral(PENDRO_SCREENSHOT_DIR "/gallery-controls-%1.png").arg(mode)));
    }
}

} // namespace
