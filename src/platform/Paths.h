#pragma once

#include <QString>

// Where the app keeps its files: "Pendro" under the user's data folder (the
// temporary folder when that is unavailable), private to the user.
namespace Paths {

// The app's folder, created 0700 on first use. Tests may point it elsewhere.
QString appDataDir();
void setAppDataDirForTesting(const QString& dir);

QString defaultsFile();          // the user-defaults SQLite file
QString file(const QString& name); // a file of the app's folder

// Reduces a server-supplied value to a safe file-name part ([A-Za-z0-9._-], no leading dot).
QString safeFileNamePart(const QString& value);

// Restricts an existing file to its owner (0600).
bool makePrivate(const QString& path);

} // namespace Paths
