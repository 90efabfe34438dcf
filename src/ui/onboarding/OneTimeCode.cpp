#include "OneTimeCode.h"

QString OneTimeCode::filtered(const QString& typed)
{
    QString digits;
    for (const QChar c : typed) {
        if (digits.size() == length)
            break;
        if (c >= u'0' && c <= u'9')
            digits.append(c);
    }
    return digits;
}
