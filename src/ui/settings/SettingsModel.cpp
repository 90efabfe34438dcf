/*
 * Passes settings between QML and the defaults store and supplies the page's fixed tables. A write
 * goes to the store only; the store's change signal then comes back as menuBarEnabledChanged, so a
 * change made elsewhere reaches the page by the same path.
 */
#include "SettingsModel.h"

#include "platform/SettingsKeys.h"
#include "platform/UserDefaults.h"
#include "platform/desktop/TrayItem.h"

// The defaults store is required, as it is used unchecked; the tray may be null, and
// trayHostPresent is then false.
SettingsModel::SettingsModel(const Dependencies& deps, QObject* parent)
    : QObject(parent), m_deps(deps), m_picker(deps.defaults, deps.heldKeys, deps.voice)
{
    connect(m_deps.defaults, &UserDefaults::changed, this, [this](const QString& key) {
        if (key == SettingsKeys::menuBarEnabled)
            Q_EMIT menuBarEnabledChanged();
    });
    if (m_deps.tray)
        connect(m_deps.tray, &TrayItem::hostPresentChanged, this, &SettingsModel::trayHostPresentChanged);
}

bool SettingsModel::menuBarEnabled() const
{
    return m_deps.defaults->boolean(SettingsKeys::menuBarEnabled).value_or(true);
}

bool SettingsModel::trayHostPresent() const
{
    return m_deps.tray && m_deps.tray->hostPresent();
}

void SettingsModel::setMenuBarEnabled(bool on)
{
    // Compares with the stored value, not with menuBarEnabled(): an absent key equals neither true
    // nor false, so a first explicit "on" is stored even though the getter already answers true.
    if (m_deps.defaults->boolean(SettingsKeys::menuBarEnabled) == on)
        return;
    m_deps.defaults->setBool(SettingsKeys::menuBarEnabled, on);
}

QVariantList SettingsModel::themeOptions()
{
    const auto option = [](const char* label, const char* icon, const char* value) {
        return QVariantMap{{QStringLiteral("label"), QString::fromLatin1(label)},
                           {QStringLiteral("icon"), QString::fromLatin1(icon)},
                           {QStringLiteral("value"), QString::fromLatin1(value)}};
    };
    return {option("System", "circle.lefthalf.filled", "system"), option("Light", "sun.max", "light"),
            option("Dark", "moon", "dark")};
}

// A reference for display only: no key is bound here, so a changed shortcut must be changed in
// this table too. Each chip is one entry of the list, and "1…5" stands for five keys in one.
QVariantList SettingsModel::shortcutRows()
{
    const auto row = [](const QString& label, const QString& hint, const QStringList& chips) {
        return QVariantMap{
            {QStringLiteral("label"), label}, {QStringLiteral("hint"), hint}, {QStringLiteral("chips"), chips}};
    };
    const QString ctrl = QStringLiteral("Ctrl");
    const QString shift = QStringLiteral("Shift");
    return {
        row(QStringLiteral("Focus task input"),
            QStringLiteral("Jumps to Home and focuses the “Switching to…” task field."), {ctrl, QStringLiteral("K")}),
        row(QStringLiteral("Stop or resume"),
            QStringLiteral("Stops the running task, or resumes the last one when nothing is running."),
            {ctrl, shift, QStringLiteral("S")}),
        row(QStringLiteral("Mark done"), QStringLiteral("Marks the running task done."),
            {ctrl, shift, QStringLiteral("D")}),
        row(QStringLiteral("Next task"), QStringLiteral("Switches to the next open task in today's list."),
            {ctrl, shift, QStringLiteral("N")}),
        row(QStringLiteral("Pages"), QStringLiteral("Home, Projects, Reports, Dictionary, Settings."),
            {ctrl, QStringLiteral("1…5")}),
    };
}

QString SettingsModel::versionString() const
{
    const auto part = [](const QString& text) { return text.isEmpty() ? QStringLiteral("?") : text; };
    // Both parts go into a single arg() call, so a percent sign within the version is not taken
    // for a placeholder. Version "1.4" with an empty build gives "1.4 (?)".
    return QStringLiteral("%1 (%2)").arg(part(m_deps.version), part(m_deps.build));
}
