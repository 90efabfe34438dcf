#include <QtQml/qqmlextensionplugin.h>

// The app's QML types, linked in statically, for every window test of this folder.
Q_IMPORT_QML_PLUGIN(PendroPlugin)
