#pragma once

#include "platform/AppearanceSource.h"
#include "support/MemoryUserDefaults.h"
#include "ui/design/Theme.h"
#include "ui/design/ThemeManager.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <gtest/gtest.h>

// Shows `window` at `size` and waits until it is exposed (a fatal test failure if
// it never is). `activate`: it takes the keyboard focus, as an opened app window does.
inline void showExposed(QQuickWindow& window, QSize size, bool activate = false)
{
    window.resize(size);
    window.show();
    if (activate)
        window.requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
}

// How a design view's window is shown.
struct DesignWindow
{
    QSize size;            // the window's, which the root item follows; none: the root item's own
    bool activate = false; // see showExposed
};

// A window that shows the app's QML as the app does: the module's types found
// through its qmldir in the resources, and a theme of its own over settings in
// memory, in a set mode (without motion, pictures are still).
struct DesignView
{
    explicit DesignView(const QString& mode = QStringLiteral("light"), bool animations = true)
    {
        desktop.setAnimationsEnabled(animations);
        theme.setMode(mode);
        view.engine()->addImportPath(QStringLiteral("qrc:/"));
        Theme::of(&view)->setManager(&theme);
    }

    using Window = DesignWindow;

    // Loads `source` in the view's theme with `properties` as its initial
    // properties, and shows it. A fatal test failure when it does not load or is never exposed.
    void show(const QUrl& source, QVariantMap properties = {}, Window window = {})
    {
        view.setInitialProperties(properties);
        if (window.size.isValid())
            view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.setSource(source);
        ASSERT_EQ(view.status(), QQuickView::Ready) << view.errors().value(0).toString().toStdString();
        const QSize size = window.size.isValid() ? window.size : view.rootObject()->size().toSize();
        ASSERT_NO_FATAL_FAILURE(showExposed(view, size, window.activate));
    }

    MemoryUserDefaults defaults;
    AppearanceSource desktop;
    ThemeManager theme{&defaults, &desktop};
    QQuickView view; // last: its items go before the theme they bind to
};
