/*
 * Takes the error text found in the body, or a fixed phrase, and limits its length.
 */
#include "store/ErrorBody.h"

#include "net/BackendAnswer.h"
#include "store/TextUnits.h"

QString errorBodyMessage(const QByteArray& body)
{
    constexpr qsizetype maxLength = 200;
    return TextUnits::firstCharacters(BackendAnswer::errorText(body).value_or(QStringLiteral("request failed")),
                                      maxLength);
}
