#include "voice/parse/SpokenCommands.h"

#include "voice/parse/LocalVoiceParser.h"

#include <algorithm>

namespace {

// The pattern without its anchors ("^", "$" and "\b"), read left to right.
QString withoutAnchors(const QString& pattern)
{
    QString words;
    words.reserve(pattern.size());
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == u'^' || pattern[i] == u'$')
            continue;
        if (pattern[i] == u'\\' && i + 1 < pattern.size() && pattern[i + 1] == u'b') {
            ++i;
            continue;
        }
        words += pattern[i];
    }
    return words;
}

bool isPlainWords(const QString& text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || c == u'\'' || c == u' ';
    });
}

// Whether plain words end on a blank or on a whole "the", "with" or "to".
bool endsOpen(const QString& words)
{
    if (words.endsWith(u' '))
        return true;
    for (const QLatin1String last : {QLatin1String("the"), QLatin1String("with"), QLatin1String("to")}) {
        if (words.endsWith(last)) {
            const qsizetype before = words.size() - last.size() - 1;
            return before < 0 || !(words[before] >= u'a' && words[before] <= u'z');
        }
    }
    return false;
}

// A pattern that is plain words once its anchors are gone ("^take a break"), as a
// command. One that ends in a blank or on a word no command ends on ("^finish ",
// "^done the\b") begins a command naming a task: alone it is no command, and a
// recognizer offered it alone hears "done" as "done the". Read without regular
// expressions: the library that runs them stays unread until a command is parsed.
std::optional<QString> literalPattern(const QString& pattern)
{
    const QString words = withoutAnchors(pattern);
    if (words.trimmed().isEmpty() || !isPlainWords(words))
        return std::nullopt;
    const QString trimmed = words.trimmed();
    return endsOpen(words) ? trimmed + QStringLiteral(" {}") : trimmed;
}

// The commands a pattern stands for, with and without its optional "the" ("^pause
// (the )?timer"): a recognizer offered only "unpause the timer" hears "pause the
// timer" as it.
QStringList literalPatterns(const QString& pattern)
{
    const QString optionalThe = QStringLiteral("(the )?");
    QStringList commands;
    for (const QString& form :
         {QString(pattern).replace(optionalThe, QStringLiteral("the ")), QString(pattern).remove(optionalThe)}) {
        if (const auto words = literalPattern(form))
            commands << *words;
    }
    return commands;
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
    for (const VoiceAction command : LocalVoiceParser::sampleOrder)
        commands << LocalVoiceParser::samplePhrases(command);
    for (const VoiceAction command : LocalVoiceParser::patternOrder) {
        for (const QString& pattern : LocalVoiceParser::patterns(command))
            commands << literalPatterns(pattern);
    }
    for (const QString& phrase : LocalVoiceParser::previousPhrases())
        commands << QStringLiteral("switch to ") + phrase << QStringLiteral("go back to ") + phrase;
    commands.removeDuplicates();
    return commands;
}
