#pragma once

#include <QString>
#include <QStringList>

// The views name their icons by the symbol names of the design; this is the one
// table from those names to the symbolic icons drawn in their place (Adwaita's,
// and a sparkles of our own, which that set lacks).
namespace SymbolTable {

// The icon file (in the resources) for a symbol name; empty for an unknown name.
QString fileFor(const QString& symbol);
QStringList symbols();

} // namespace SymbolTable
