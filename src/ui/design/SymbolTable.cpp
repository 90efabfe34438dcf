/*
 * Maps the design's symbol names to icon files in the resources. The constant array is the single
 * source: the file lookup goes through a hash built from it on first use, while the list of names
 * is read straight from the array. A new icon therefore needs just one new entry, and its file
 * under the icons folder.
 */
#include "ui/design/SymbolTable.h"

#include <QHash>

namespace SymbolTable {
namespace {

struct Entry
{
    // Both strings are converted as Latin-1, so entries must keep to that character set.
    const char* symbol;
    const char* icon; // a symbolic icon of icons/, without "-symbolic.svg"
};

// Sorted by symbol. A filled and an outlined symbol share one icon where the set
// has only one.
constexpr Entry entries[] = {
    {"arrow.clockwise", "view-refresh"},
    {"arrow.down.circle", "folder-download"},
    {"arrow.triangle.2.circlepath.circle.fill", "emblem-synchronizing"},
    {"arrow.up.circle.fill", "pendro-arrow-up-circle"},
    {"calendar", "x-office-calendar"},
    {"chart.bar", "network-cellular-signal-excellent"},
    {"chart.bar.fill", "network-cellular-signal-excellent"},
    {"checkmark", "object-select"},
    {"checkmark.circle.fill", "emblem-ok"},
    {"chevron.down", "pan-down"},
    {"chevron.left", "go-previous"},
    {"chevron.right", "go-next"},
    {"chevron.up", "pan-up"},
    {"chevron.up.chevron.down", "view-sort-descending"},
    {"circle.lefthalf.filled", "pendro-circle-lefthalf"},
    {"command", "input-keyboard"},
    {"curlybraces", "text-x-generic"},
    {"doc.richtext", "x-office-document"},
    {"folder", "folder"},
    {"gearshape", "emblem-system"},
    {"hourglass", "preferences-system-time"},
    {"house", "go-home"},
    {"lightbulb.fill", "dialog-information"},
    {"line.3.horizontal.decrease", "view-list"},
    {"mic", "audio-input-microphone"},
    {"mic.fill", "audio-input-microphone"},
    {"moon", "weather-clear-night"},
    {"paperplane", "mail-send"},
    {"pause.fill", "media-playback-pause"},
    {"pencil", "document-edit"},
    {"play.fill", "media-playback-start"},
    {"plus", "list-add"},
    {"plus.circle.fill", "value-increase"},
    {"record.circle.fill", "media-record"},
    {"rectangle.portrait.and.arrow.right", "system-log-out"},
    {"sparkles", "pendro-sparkles"},
    {"square.and.arrow.down", "document-save"},
    {"stop.fill", "media-playback-stop"},
    {"sun.max", "weather-clear"},
    {"tablecells", "x-office-spreadsheet"},
    {"text.book.closed", "x-office-address-book"},
    {"trash", "user-trash"},
    {"tray", "mail-unread"},
    {"waveform", "pendro-waveform"},
    {"xmark", "window-close"},
    {"xmark.circle.fill", "edit-delete"},
};

const QHash<QString, QString>& table()
{
    // Built once, on the first call, and kept for the rest of the run, so the returned reference
    // stays valid.
    static const QHash<QString, QString> byName = [] {
        QHash<QString, QString> map;
        // Lookups do not depend on the array's order. Were a symbol listed twice, the later entry
        // would replace the earlier one here. "house" leads to "go-home-symbolic.svg" in the icons
        // folder.
        for (const Entry& e : entries)
            map.insert(QString::fromLatin1(e.symbol),
                       QStringLiteral(":/Pendro/ui/design/icons/%1-symbolic.svg").arg(QLatin1String(e.icon)));
        return map;
    }();
    return byName;
}

} // namespace

QString fileFor(const QString& symbol)
{
    // An unknown name yields a default QString, the empty result that SymbolIcon::symbol turns
    // into a null symbol.
    return table().value(symbol);
}

QStringList symbols()
{
    QStringList names;
    // Walks the array and not the hash, whose iteration order is arbitrary, so the names come out
    // in the table's order.
    for (const Entry& e : entries)
        names.append(QString::fromLatin1(e.symbol));
    return names;
}

} // namespace SymbolTable
