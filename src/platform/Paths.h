#pragma once

#include <QString>

// Where the app keeps its files: "Pendro" under the user's data folder, private
// to the user. Only when no data folder can be named at all (neither
// $XDG_DATA_HOME nor $HOME) does a private folder under $XDG_RUNTIME_DIR, or the
// temporary folder, stand in.
namespace Paths {

// The app's folder; it and every folder missing on the way are created 0700.
// Tests may point it elsewhere.
QString appDataDir();
void setAppDataDirForTesting(const QString& dir);

// Why the app's folder cannot be used (it cannot be created, made private or
// written, or its data file is not a plain file of the user's that the user can
// read and write), for the user; empty when it can. The app must not start then:
// nothing is ever written anywhere else instead, and never a new start over data
// that is there but out of reach.
QString appDataDirError();

// The user's data folder ($XDG_DATA_HOME, else ~/.local/share), without the app's
// folder under it and without creating anything; empty when neither names one.
QString userDataHome();

// Read-only data shipped with the app (models): <bindir>/../share/pendro beside
// the running executable, which holds both in the build tree and once installed.
QString shippedDataDir();

QString defaultsFile();            // the user-defaults SQLite file
QString file(const QString& name); // a file of the app's folder

// Reduces a server-supplied value to a safe file-name part ([A-Za-z0-9._-], no leading dot).
QString safeFileNamePart(const QString& value);

// Restricts an existing file to its owner (0600).
bool makePrivate(const QString& path);

} // namespace Paths
