/*
 * Turns damage reports from the defaults and the store's history into app notices. Signals bring
 * what is found while running; what opening the file found came before the connections made here,
 * so postStartNotices() asks for it instead.
 */
#include "DamageNotices.h"

#include "platform/SqliteUserDefaults.h"
#include "store/AppStore.h"
#include "store/StoreHistory.h"
#include "ui/shell/AppNotices.h"

DamageNotices::DamageNotices(SqliteUserDefaults& defaults, AppStore& store, AppNotices& notices, QObject* parent)
    : QObject(parent), m_defaults(defaults), m_store(store), m_notices(notices)
{
    // Every salvage while running says so once, the full check's too (its own
    // "finished" would tell the same damage twice).
    connect(&defaults, &SqliteUserDefaults::damageFound, this, &DamageNotices::tellDamage);
    connect(&store.history(), &StoreHistory::recordsKeptAside, this, &DamageNotices::tellKeptAside);
}

void DamageNotices::postStartNotices()
{
    // The defaults' own notice wins over the kept file's path, so a start posts at most one of the
    // two.
    if (!m_defaults.damageNotice().isEmpty())
        tellDamage();
    else if (const QString kept = m_defaults.damagedFileKeptAt(); !kept.isEmpty())
        m_notices.post(AppNotices::appTitle,
                       QStringLiteral("Pendro's data file was damaged and could not be read. It was kept as \"%1\" and "
                                      "Pendro started with a fresh one.")
                           .arg(kept));
}

void DamageNotices::tellDamage()
{
    // The text is read back from the defaults when the signal arrives, and an empty one posts
    // nothing.
    if (const QString notice = m_defaults.damageNotice(); !notice.isEmpty())
        m_notices.post(AppNotices::appTitle, notice);
}

void DamageNotices::tellKeptAside()
{
    if (const QString notice = m_store.history().keptAsideNotice(); !notice.isEmpty())
        m_notices.post(AppNotices::appTitle, notice);
}
