// A field key kept beside the class, not in a field list: the key check must refuse it.
#include "store/Exporter.h"

namespace {

const QString formatKey = QStringLiteral("format");

} // namespace

QJsonObject Exporter::header() const
{
    return {{formatKey, QStringLiteral("csv")}};
}
