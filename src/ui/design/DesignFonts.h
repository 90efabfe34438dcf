#pragma once

#include <QString>
#include <QStringList>

// The one UI font and the one monospaced font, loaded from the files the system
// packages install so that layout never depends on what else a machine has.
namespace DesignFonts {

inline const QString uiFamily = QStringLiteral("Inter");
inline const QString monoFamily = QStringLiteral("JetBrains Mono");

struct Loaded
{
    QStringList families; // every family the files brought in
    QStringList missingFiles;
    bool ok() const { return missingFiles.isEmpty(); }
};

// Adds the fonts to the application's font database (once per process; later
// calls answer the first result) and makes the UI font the application font.
// Needs the GUI application object.
Loaded load();

// Characters no installed font draws; views show them with the icon of that name.
QString iconForCharacter(char32_t character);

} // namespace DesignFonts
