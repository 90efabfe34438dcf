/*
 * Probes backup keys in turn until one is free or already holds the same value, so repeated calls
 * for an unchanged value add no further copies.
 */
#include "store/StoredCollection.h"

Q_LOGGING_CATEGORY(lcStoredCollection, "pendro.store", QtInfoMsg)

bool keepUnreadable(UserDefaults& defaults, const QString& key)
{
    const auto raw = defaults.value(key);
    // Nothing stored means nothing to lose, so the caller may write.
    if (!raw)
        return true;
    const QString base = key + QStringLiteral(".unreadable");
    QString backupKey = base;
    for (int n = 2;; ++n) {
        const auto existing = defaults.value(backupKey);
        if (!existing)
            break;
        if (*existing == *raw)
            return true; // already kept
        backupKey = base + QLatin1Char('-') + QString::number(n);
    }
    if (!defaults.setValue(backupKey, *raw))
        return false;
    qCWarning(lcStoredCollection) << "kept the unreadable value of" << key << "under" << backupKey;
    return true;
}
