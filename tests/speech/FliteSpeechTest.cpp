// The speech the tests render is the same audio in every run: figures measured on
// it near a margin must not pass in one run and fail in the next.
#include "FliteSpeech.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// espeak-ng speaks at 22 kHz: its audio is resampled, and under a fan's hiss.
TEST(FliteSpeech, ASentenceIsTheSameAudioEachTimeItIsRendered)
{
    if (!FliteSpeech::espeakPresent())
        GTEST_SKIP() << "espeak-ng or sox is missing (run scripts/setup)";
    QTemporaryDir folder;
    QList<QByteArray> plain;
    QList<QByteArray> underHiss;
    for (const QString name : {QStringLiteral("first"), QStringLiteral("second")}) {
        const QString wav = FliteSpeech::synthesizeEspeak(folder.path(), name, QStringLiteral("en-us+klatt"), 170,
                                                          QStringLiteral("switch to the budget review"));
        ASSERT_FALSE(wav.isEmpty());
        plain << contents(wav);
        underHiss << contents(FliteSpeech::withFanNoise(wav, 20));
    }
    ASSERT_FALSE(plain[0].isEmpty());
    EXPECT_TRUE(plain[0] == plain[1]);
    ASSERT_FALSE(underHiss[0].isEmpty());
    EXPECT_TRUE(underHiss[0] == underHiss[1]);
}
