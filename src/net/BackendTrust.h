#pragma once

#include <QSslConfiguration>
#include <QString>

#include <optional>

// The TLS settings of a build's backend requests. A build may name one extra
// certificate authority (the PENDRO_BACKEND_CA build setting, e.g. the local
// backend's): its backend is then trusted by that authority as well as by the
// system's. Nothing else is relaxed, and no other request trusts it.

// None (the system's settings) without a file; else the system's authorities plus
// the file's. A file that holds no certificate is logged and adds nothing.
std::optional<QSslConfiguration> backendTlsFrom(const QString& authorityFile);
