/*
 * Turns report ranges and colour indexes into text through fixed arrays. ReportRange values serve
 * as array positions, so both range arrays must follow the order of that enum.
 */
#include "reports/ReportData.h"

namespace {

constexpr std::array<const char*, 5> rawValues = {"month", "quarter", "half", "year", "custom"};
constexpr std::array<const char*, 5> labels = {"Month", "Quarter", "Half Year", "Year", "Custom"};
constexpr std::array<const char*, 10> tones = {"forest", "sage", "clay", "cream", "stone",
                                               "blush",  "sky",  "plum", "ochre", "olive"};

} // namespace

QString rangeRawValue(ReportRange range)
{
    return QLatin1String(rawValues[size_t(range)]);
}

std::optional<ReportRange> rangeFromRawValue(const QString& raw)
{
    for (size_t i = 0; i < rawValues.size(); ++i)
        if (raw == QLatin1String(rawValues[i]))
            return ReportRange(i);
    return std::nullopt;
}

QString rangeLabel(ReportRange range)
{
    return QLatin1String(labels[size_t(range)]);
}

QString toneName(qint64 colorIndex)
{
    const qint64 n = qint64(tones.size());
    // The remainder of a negative number is negative, so n is added before the second one: -3
    // gives 7, "plum".
    return QLatin1String(tones[size_t(((colorIndex % n) + n) % n)]);
}
