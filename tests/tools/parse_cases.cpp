// Runs the on-device command parser over JSON lines on stdin, one answer line per input line:
//   in  {"transcript": str, "tasks": [{"id","title","position","isActive"}], "vocabulary": str}
//   out {"action","taskId","taskTitle","reason","confidence","method"}
// A line that cannot be read gives {"error": "..."} and the exit status 2.
// Options: --no-embedding (as on a machine without the sentence model), --model-dir DIR.
#include "embedding/UseLiteEmbedding.h"
#include "support/ParseCaseJson.h"
#include "voice/parse/LocalVoiceParser.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonParseError>

#include <cstdio>
#include <iostream>
#include <string>

// Each non-blank line is parsed on its own, so a bad one yields an error line and the rest are
// still answered; status 2 sticks once set. A bad option ends the run with 64 before stdin is
// read.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    bool embedding = true;
    QString modelDir;
    const QStringList args = app.arguments().mid(1);
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--no-embedding")) {
            embedding = false;
        } else if (args[i] == QLatin1String("--model-dir") && i + 1 < args.size()) {
            // Takes the folder and steps over it. As the last argument, --model-dir has no value,
            // fails the bound check and ends in the usage message.
            modelDir = args[++i];
        } else {
            std::cerr << "usage: parse_cases [--no-embedding] [--model-dir DIR] < cases.jsonl\n";
            return 64;
        }
    }

    // Left default-constructed under --no-embedding.
    SentenceEmbeddingProvider provider;
    if (embedding) {
        const QString dir = modelDir.isEmpty() ? UseLiteEmbedding::defaultModelDir() : modelDir;
        // A failed load returns null and is reported on stderr, so stdout carries only answers.
        provider = [dir]() -> std::unique_ptr<SentenceEmbedding> {
            QString error;
            auto model = UseLiteEmbedding::load(dir, &error);
            if (!model)
                std::cerr << "parse_cases: no sentence embedding (" << error.toStdString() << "); parsing without it\n";
            return model;
        };
    }
    const LocalVoiceParser parser(provider);

    int status = 0;
    std::string line;
    for (int number = 1; std::getline(std::cin, line); ++number) {
        if (line.find_first_not_of(" \t\r") == std::string::npos) {
            std::cout << '\n';
            continue;
        }
        QJsonParseError parseError;
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(line), &parseError);
        QString error;
        std::optional<ParseCaseJson::Input> input;
        // Valid JSON can land here too: [1] parses without an error but is no object, so it needs
        // a message of its own.
        if (!doc.isObject())
            error = parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                                 : QStringLiteral("not a JSON object");
        else
            input = ParseCaseJson::readInput(doc.object(), &error);
        QJsonObject out;
        if (!input) {
            out.insert(QStringLiteral("error"), QStringLiteral("line %1: %2").arg(number).arg(error));
            status = 2;
        } else {
            out = ParseCaseJson::toJson(parser.parse(input->transcript, input->tasks, input->vocabulary));
        }
        // Flushed per line, so a program driving this through a pipe can read one answer before
        // sending the next line.
        std::cout << QJsonDocument(out).toJson(QJsonDocument::Compact).toStdString() << '\n' << std::flush;
    }
    return status;
}
