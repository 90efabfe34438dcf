#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The texts of the sidebar's account card and sync details.

// The avatar's letters: "?" without an e-mail; else from the part before the
// first "@": the first letters of its first two alphanumeric pieces, or its first
// two characters when it has fewer pieces; upper case. Characters are the ones a
// reader sees (grapheme clusters), never halves of one.
QString accountInitials(const std::optional<QString>& email);

// "synced" with nothing waiting, else "syncing".
QString syncStatusText(int pendingCount);

// One line of the sync details, and how it is drawn.
struct SyncDetailLine
{
    enum class Kind { Pending, Parked, Rejection };
    Kind kind;
    QString text;

    friend bool operator==(const SyncDetailLine&, const SyncDetailLine&) = default;
};

// Shown only while changes wait or one was just rejected (a parked reason alone
// shows nothing); up to three lines in order: the count waiting, the parked
// reason, the rejection.
QList<SyncDetailLine> syncDetails(int pendingCount, const QString& parkedReason, const QString& lastRejection);
