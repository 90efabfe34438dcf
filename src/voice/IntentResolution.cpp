/*
 * Turns the on-device parser's result into an intent to apply, and reduces text to plain
 * lower-case words.
 */
#include "voice/IntentResolution.h"

#include "voice/parse/TextCase.h"

using namespace Qt::StringLiterals;

namespace IntentRules {

VoiceParseService::VoiceIntent localIntent(const LocalVoiceParser::ParseResult& local)
{
    return {local.action, local.taskId, local.taskTitle, local.reason};
}

VoiceParseService::VoiceIntent noneIntent(const QString& transcript)
{
    return {VoiceAction::None, std::nullopt, transcript, std::nullopt};
}

VoiceParseService::VoiceIntent floorIntent(const LocalVoiceParser::ParseResult& local, const QString& transcript)
{
    // Only a Start can pass: at confidence 0.6 it is kept, while a Stop at 0.6 becomes None with
    // the transcript as its task text.
    if (local.action == VoiceAction::Start && local.confidence >= localOnlyFloor)
        return localIntent(local);
    return noneIntent(transcript);
}

QString normalizedForCompare(const QString& text)
{
    const QString lower = lowercased(text);
    QStringList words;
    QString word;
    // Skipping empty words keeps runs of punctuation from leaving double spaces: "Fix - the Bug!"
    // becomes "fix the bug".
    const auto flush = [&] {
        if (!word.isEmpty())
            words << word;
        word.clear();
    };
    for (auto it = lower.cbegin(); it != lower.cend(); ++it) {
        char32_t ucs = it->unicode();
        QString piece(*it);
        // A surrogate pair is joined before it is classified; half a pair is no letter and would
        // split the word.
        if (it->isHighSurrogate() && it + 1 != lower.cend() && (it + 1)->isLowSurrogate()) {
            ucs = QChar::surrogateToUcs4(*it, *(it + 1));
            piece += *(++it);
        }
        if (QChar::isLetterOrNumber(ucs) || QChar::isMark(ucs))
            word += piece;
        else
            flush();
    }
    flush();
    return words.join(u' ');
}

} // namespace IntentRules
