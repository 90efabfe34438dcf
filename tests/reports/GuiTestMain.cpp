#include <QGuiApplication>
#include <gtest/gtest.h>

// The PDF export lays out text, which needs a GUI application object; this main
// takes the place of the shared one (which makes a QCoreApplication) here.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("PendroTests"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
