#pragma once

#include <QHashFunctions>
#include <QString>
#include <QTimeZone>
#include <QtGlobal>

#include <limits>
#include <optional>

// An instant as a record keeps it, written back exactly as it was read. The form
// the app and the backend write ("2025-03-04T09:15:02.114Z") is held as its
// milliseconds since the epoch, a number instead of a string on the heap; any other
// text (another zone, no milliseconds, unreadable) is kept as it came.
class StoredInstant
{
public:
    StoredInstant() = default;          // the empty text
    StoredInstant(const QString& text); // NOLINT(google-explicit-constructor): set from its text

    QString text() const;
    // The instant it names, a text without a zone read in `zone`; nullopt when unreadable.
    std::optional<qint64> msecs(const QTimeZone& zone) const;

    friend bool operator==(const StoredInstant&, const StoredInstant&) = default;
    friend size_t qHash(const StoredInstant& instant, size_t seed = 0) noexcept
    {
        return instant.m_msecs == keptAsText ? qHash(instant.m_text, seed) : qHash(instant.m_msecs, seed);
    }
    friend int compareInstants(const StoredInstant& a, const StoredInstant& b, const QTimeZone& zone);

private:
    static constexpr qint64 keptAsText = std::numeric_limits<qint64>::min();
    qint64 m_msecs = keptAsText;
    QString m_text; // only when m_msecs is keptAsText
};

Q_DECLARE_TYPEINFO(StoredInstant, Q_RELOCATABLE_TYPE);

// By the instants they name; by text when one of them does not read (as compareTimestamps). <0, 0 or >0.
int compareInstants(const StoredInstant& a, const StoredInstant& b, const QTimeZone& zone);
