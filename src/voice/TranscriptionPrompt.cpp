/*
 * Builds the prompt from up to four sentences and keeps it within maxCharacters. Whole sentences
 * are dropped from the front, so the role goes first and the vocabulary stays longest. Lengths are
 * counted in grapheme clusters, so a cut does not split a combined character.
 */
#include "voice/TranscriptionPrompt.h"

#include "voice/ProfileRoles.h"

#include <QTextBoundaryFinder>

using namespace Qt::StringLiterals;

namespace TranscriptionPrompt {

std::optional<QString> rolePhrase(const QString& role)
{
    for (const ProfileRole& r : profileRoles()) {
        if (r.value == role && !r.promptPhrase.isEmpty())
            return r.promptPhrase;
    }
    return std::nullopt;
}

qsizetype characterCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    // Each successful step passes one cluster, so the number of steps is the count.
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

QString firstCharacters(const QString& text, qsizetype count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype next = finder.toNextBoundary();
        if (next == -1)
            break;
        // A position in UTF-16 units, as left() needs; text shorter than count comes back whole.
        end = next;
    }
    return text.left(end);
}

namespace {

bool isBlank(const QString& name)
{
    // An empty name passes the loop and counts as blank too.
    for (const QChar c : name) {
        if (c != u' ' && c != u'\t')
            return false;
    }
    return true;
}

} // namespace

QString build(const TranscriptionPromptSources& sources)
{
    QStringList sentences;
    if (const auto phrase = rolePhrase(sources.role))
        sentences << u"The speaker is a "_s + *phrase + u"."_s;
    if (sources.projectName && !isBlank(*sources.projectName))
        sentences << u"They are working on a project called "_s + *sources.projectName + u"."_s;
    const QStringList titles = sources.taskTitles.mid(0, maxTitles);
    if (!titles.isEmpty())
        sentences << u"Recent task titles: "_s + titles.join(u"; "_s) + u"."_s;
    if (!sources.terms.isEmpty())
        sentences << u"Vocabulary they often use: "_s + sources.terms.join(u", "_s) + u"."_s;

    // The last sentence is never dropped, only cut.
    while (sentences.size() >= 2 && characterCount(sentences.join(u' ')) > maxCharacters)
        sentences.removeFirst();
    // One sentence left over may still exceed the limit and is then cut; without sources the
    // prompt is empty.
    const QString prompt = sentences.join(u' ');
    return characterCount(prompt) > maxCharacters ? firstCharacters(prompt, maxCharacters) : prompt;
}

} // namespace TranscriptionPrompt
