// Holds the X clipboard for the road tests: a paste in the app under test asks the
// clipboard's owner for its text, and the test program cannot answer while it waits
// on the app's accessibility replies. Puts the file named first on the clipboard,
// says "ready" and answers until it is ended.
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QFile file(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString());
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    QGuiApplication::clipboard()->setText(QString::fromUtf8(file.readAll()));
    QTextStream(stdout) << "ready" << Qt::endl;
    return app.exec();
}
