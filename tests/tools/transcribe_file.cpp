// Prints the final transcript of each audio file (WAV at any rate, mono or stereo,
// or any format FFmpeg reads) as the app's recognizer hears it, one line a file.
//   transcribe_file [--phrases FILE] AUDIO...
// FILE holds one contextual string a line.
#include "platform/PocketSphinxRecognizer.h"
#include "voice/parse/SpokenCommands.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <cstdio>
#include <future>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QStringList phrases;
    if (args.size() >= 2 && args[0] == QLatin1String("--phrases")) {
        QFile file(args[1]);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            std::fprintf(stderr, "transcribe_file: cannot read %s\n", qPrintable(args[1]));
            return 2;
        }
        for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
            if (!line.trimmed().isEmpty())
                phrases << line.trimmed();
        }
        args = args.mid(2);
    }
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: transcribe_file [--phrases FILE] AUDIO...\n");
        return 2;
    }

    PocketSphinxRecognizer recognizer({QString(), spokenCommands()});
    if (!recognizer.isAvailable()) {
        std::fprintf(stderr, "transcribe_file: the speech model is missing\n");
        return 1;
    }
    for (const QString& audio : std::as_const(args)) {
        std::promise<std::pair<QString, QString>> done;
        auto answer = done.get_future();
        const auto recognition = recognizer.recognizeFile(
            audio, phrases, true,
            [&done](std::optional<SpeechRecognizer::Result> result, std::optional<SpeechRecognizer::Error> error) {
                if (result && result->isFinal)
                    done.set_value({result->text, QString()});
                else if (error)
                    done.set_value({QString(), error->description});
            });
        const auto [text, failure] = answer.get();
        // Silence is an empty transcript, not a failure.
        if (!failure.isEmpty() && text.isEmpty() && failure != QLatin1String("No speech was recognised.")) {
            std::fprintf(stderr, "transcribe_file: %s: %s\n", qPrintable(audio), qPrintable(failure));
            return 1;
        }
        std::printf("%s\n", text.toUtf8().constData());
        std::fflush(stdout);
    }
    return 0;
}
