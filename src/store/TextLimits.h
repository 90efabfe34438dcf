#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// The most UTF-16 units of one typed or spoken line: a task's title, a project's
// name, a dictionary term. Far beyond what anyone types by hand.
inline constexpr qsizetype typedTextLimit = 500;

// Cuts text to at most `maxUnits` UTF-16 code units by dropping whole characters
// (grapheme clusters) from its end, so the cut never splits a surrogate pair or
// leaves a combining mark without its base. When the last character alone is
// longer than the limit, the cut falls back to the last code-point boundary.
QString limitUtf16Length(const QString& text, qsizetype maxUnits);

// Whether the UTF-16 unit at `pos` has no place in typed text: a control character
// other than tab and the line breaks, half of a surrogate pair without its other
// half, or what undecodable bytes and non-characters became (U+FFFD, U+FFFE, U+FFFF).
bool isUnusableAt(QStringView text, qsizetype pos);
bool hasUnusable(QStringView text);

// A typed or spoken one-line text (a task's title, a project's name, a dictionary
// term or hint, a switch's reason, the display name): unusable characters dropped,
// tabs and line breaks inside it made spaces, trimmed of white space and line
// breaks, at most `maxUnits` UTF-16 units. Text that was clean already is only
// trimmed.
QString cleanTypedText(const QString& text, qsizetype maxUnits = typedTextLimit);

// What an edit of a stored line keeps: the typed text by the rule above, or nothing
// when the field still holds the stored text as it was (so a text stored before the
// rule, or by another device, is not rewritten by merely passing through its field)
// or when the rule makes it the stored text again.
std::optional<QString> editedLine(const QString& typed, const QString& stored, qsizetype maxUnits = typedTextLimit);

// A stored line as shown among other text, whoever wrote it: unusable characters
// dropped, tabs and line breaks made spaces, trimmed, bidirectional controls kept
// to it (`bidiIsolated`). Not cut: what shows it elides.
QString shownLine(const QString& text);

// A name as shown among other text: when it holds bidirectional controls, they are
// kept to the name (it is wrapped in an isolate, with its own unclosed isolates
// closed and stray closers that would end the wrap left out). Otherwise unchanged.
// What is stored stays as typed.
QString bidiIsolated(const QString& text);
