#include "reports/NumberText.h"

#include <charconv>

QString fixedDecimals(double value, int decimals)
{
    char buf[64];
    const auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    if (result.ec != std::errc())
        return QString();
    return QString::fromLatin1(buf, result.ptr - buf);
}
