/*
 * Formats numbers in fixed notation with std::to_chars, which ignores the locale, by way of a
 * 64-byte stack buffer. When the text does not fit there, to_chars reports an error and nothing is
 * appended.
 */
#include "reports/NumberText.h"

#include <charconv>

void appendFixedDecimals(QString& out, double value, int decimals)
{
    char buf[64];
    const auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    if (result.ec == std::errc())
        out += QLatin1StringView(buf, result.ptr - buf);
}

void appendFixedDecimals(QByteArray& out, double value, int decimals)
{
    char buf[64];
    const auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    if (result.ec == std::errc())
        out.append(buf, result.ptr - buf);
}

QString fixedDecimals(double value, int decimals)
{
    QString out;
    appendFixedDecimals(out, value, decimals);
    return out;
}
