#pragma once

#include <QFont>

// The faces of exported documents, loaded from their files (scripts/setup installs
// fonts-inter and fonts-jetbrains-mono) so that a document is laid out the same on
// every machine. Needs a QGuiApplication.
namespace PdfFonts {

QFont sans(qreal pointSize, QFont::Weight weight = QFont::Normal);
QFont mono(qreal pointSize, QFont::Weight weight = QFont::Normal);

// False when a face file could not be loaded (a fallback face is used then).
bool loaded();

} // namespace PdfFonts
