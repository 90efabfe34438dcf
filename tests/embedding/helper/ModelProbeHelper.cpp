// Loads the sentence model from where the app looks for it and prints that
// folder; exits 1 with the reason when there is none.
#include "embedding/UseLiteEmbedding.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QString error;
    const QString dir = UseLiteEmbedding::defaultModelDir();
    if (!UseLiteEmbedding::load(dir, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    std::printf("%s\n", qPrintable(dir));
    return 0;
}
