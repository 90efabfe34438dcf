#include "ui/design/DesignFonts.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

// Views need a GUI application object; this main takes the place of the shared
// one (which makes a QCoreApplication) in this program only.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("PendroTests"));
    DesignFonts::load(); // views draw with the app's own fonts, as in the app
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
