/*
 * Feeds the sidebar's account card and sync details to QML. Only the e-mail is cached, and
 * refreshAuthEmail() renews it; the sync values are computed from the outbox at each read, so the
 * outbox's signals are simply passed on as syncChanged to make QML read again. The wording and the
 * choice of lines come from the functions in SidebarRules.
 */
#include "SidebarModel.h"

#include "SidebarRules.h"
#include "SidebarSection.h"
#include "net/TokenStore.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "store/SyncOutbox.h"
#include "ui/account/SignedInEmail.h"

#include <QVariantMap>

SidebarModel::SidebarModel(const Dependencies& deps, QObject* parent) : QObject(parent), m_deps(deps)
{
    // Read without looking at the session; refreshAuthEmail() is what takes the token store into
    // account.
    if (m_deps.defaults)
        m_email = storedEmail(*m_deps.defaults);
    if (m_deps.outbox) {
        connect(m_deps.outbox, &SyncOutbox::pendingCountChanged, this, &SidebarModel::syncChanged);
        // The details depend on the count, the parked reason and the last rejection, so a change
        // in any of the three must reach the same signal.
        connect(&m_deps.outbox->drain().status(), &OutboxStatus::parkedReasonChanged, this, &SidebarModel::syncChanged);
        connect(&m_deps.outbox->drain().status(), &OutboxStatus::lastRejectionChanged, this,
                &SidebarModel::syncChanged);
    }
    if (m_deps.notifications) {
        connect(m_deps.notifications, &NotificationCenter::posted, this, [this](const QString& name) {
            if (name == QLatin1String(NotificationCenter::AuthStateChanged))
                refreshAuthEmail();
        });
    }
}

void SidebarModel::refreshAuthEmail()
{
    // With either store absent the e-mail becomes unset. The signal follows even when the value is
    // the same.
    m_email = m_deps.defaults && m_deps.tokens ? signedInEmail(*m_deps.defaults, *m_deps.tokens) : std::nullopt;
    Q_EMIT accountChanged();
}

QString SidebarModel::initials() const
{
    return accountInitials(m_email);
}

bool SidebarModel::synced() const
{
    // No outbox counts as nothing waiting, which agrees with the zero passed in syncStatus().
    return !m_deps.outbox || m_deps.outbox->pendingCount() == 0;
}

QString SidebarModel::syncStatus() const
{
    return syncStatusText(m_deps.outbox ? m_deps.outbox->pendingCount() : 0);
}

QStringList SidebarModel::details() const
{
    QStringList out;
    if (!m_deps.outbox || local())
        return out;
    for (const SyncDetailLine& line :
         syncDetails(m_deps.outbox->pendingCount(), m_deps.outbox->drain().status().parkedReasonText(),
                     m_deps.outbox->drain().status().lastRejectionText()))
        out.append(line.text);
    return out;
}

// Runs syncDetails() on the same inputs and under the same early return as details(), so that
// entry i here describes line i there. Change the two together.
QStringList SidebarModel::detailKinds() const
{
    QStringList out;
    if (!m_deps.outbox || local())
        return out;
    for (const SyncDetailLine& line :
         syncDetails(m_deps.outbox->pendingCount(), m_deps.outbox->drain().status().parkedReasonText(),
                     m_deps.outbox->drain().status().lastRejectionText())) {
        // There is no default case: a kind added to SyncDetailLine needs its own case, or this
        // list comes out shorter than the lines.
        switch (line.kind) {
        case SyncDetailLine::Kind::Pending: out.append(QStringLiteral("pending")); break;
        case SyncDetailLine::Kind::Parked: out.append(QStringLiteral("parked")); break;
        case SyncDetailLine::Kind::Rejection: out.append(QStringLiteral("rejection")); break;
        }
    }
    return out;
}

QVariantList SidebarModel::sections()
{
    QVariantList out;
    for (const SidebarEntry& entry : sidebarEntries())
        out.append(QVariantMap{{QStringLiteral("id"), rawValue(entry.section)},
                               {QStringLiteral("icon"), entry.icon},
                               {QStringLiteral("label"), entry.label}});
    return out;
}
