#include "voice/parse/SpokenCommands.h"

#include "voice/parse/LocalVoiceParser.h"

#include <QRegularExpression>

namespace {

// A pattern that is plain words once its anchors are gone ("^take a break"), as a
// command. One that ends in a blank or on a word no command ends on ("^finish ",
// "^done the\b") begins a command naming a task: alone it is no command, and a
// recognizer offered it alone hears "done" as "done the".
std::optional<QString> literalPattern(QString pattern)
{
    static const QRegularExpression anchors(QStringLiteral(R"(\^|\$|\\b)"));
    static const QRegularExpression plain(QStringLiteral("^[a-z' ]+$"));
    static const QRegularExpression openEnd(QStringLiteral("(?: |\\b(?:the|with|to))$"));
    pattern.remove(anchors);
    if (pattern.trimmed().isEmpty() || !plain.match(pattern).hasMatch())
        return std::nullopt;
    const bool takesTitle = openEnd.match(pattern).hasMatch();
    pattern = pattern.trimmed();
    return takesTitle ? pattern + QStringLiteral(" {}") : pattern;
}

} // namespace

QStringList spokenCommands()
{
    QStringList commands;
    for (const QString& phrase : LocalVoiceParser::commandPhrases())
        commands << phrase.trimmed() + QStringLiteral(" {}");
    commands << QStringLiteral("stop working on {}") << QStringLiteral("mark {} as done")
             << QStringLiteral("mark {} done") << QStringLiteral("{} is done") << QStringLiteral("i'm done with {}");
    // References by place and by recency, which name no title.
    for (const char* number :
         {"one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten", "eleven", "twelve"})
        commands << QStringLiteral("task ") + QLatin1String(number)
                 << QStringLiteral("switch to task ") + QLatin1String(number);
    for (const LocalVoiceParser::LeadIn& leadIn : LocalVoiceParser::leadIns())
        commands << leadIn.before + (leadIn.takesTitle() ? QStringLiteral("{}") : QString()) + leadIn.after;
    commands << QStringLiteral("resume") << QStringLiteral("resume the last task")
             << QStringLiteral("back to the last one") << QStringLiteral("switch to the last one");
    for (const auto& [intent, samples] : LocalVoiceParser::samplePhrases())
        commands << samples;
    for (const QStringList* patterns : {&LocalVoiceParser::stopPatterns(), &LocalVoiceParser::donePatterns(),
                                        &LocalVoiceParser::switchPatterns(), &LocalVoiceParser::startPatterns()}) {
        for (const QString& pattern : *patterns) {
            if (const auto words = literalPattern(pattern))
                commands << *words;
        }
    }
    for (const QString& phrase : LocalVoiceParser::previousPhrases())
        commands << QStringLiteral("switch to ") + phrase << QStringLiteral("go back to ") + phrase;
    commands.removeDuplicates();
    return commands;
}
