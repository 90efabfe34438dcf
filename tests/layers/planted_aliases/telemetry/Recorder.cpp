// A field key hidden by the member of the same name, and a file-local copy of a
// settings key: the alias check must refuse both.
#include "telemetry/Recorder.h"

namespace {

const QString anonIdKey = QStringLiteral("anonId");
const QString themeKey = SettingsKeys::themeMode;

} // namespace

QJsonObject Recorder::entry() const
{
    return {{anonIdKey, QString()}, {themeKey, QString()}};
}
