#pragma once

#include <QDebug>
#include <QString>

// Our modules (shared objects of our own, in `PENDRO_MODULE_DIR` relative to the
// executable's folder) hold code whose libraries would otherwise load with every
// process. Each has one entry point, `extern "C" T* name()`, that makes its
// interface object.
namespace PlatformModule {

// The entry point `entry` of module `file`; null, with the reason in `error`, when
// it cannot be had. A module is never unloaded: what it made may outlive any owner.
void* resolve(const char* file, const char* entry, QString* error);

// What `entry` of `file` makes, made once by whichever thread asks first. Null when
// the module cannot be loaded; `error` then says why, starting with `what` ("The
// audio codecs could not be loaded").
template <typename T> T* load(const char* file, const char* entry, const char* what, QString* error)
{
    struct Loaded
    {
        T* made = nullptr;
        QString error;
    };
    static const Loaded loaded = [&] {
        QString why;
        const auto factory = reinterpret_cast<T* (*)()>(resolve(file, entry, &why));
        if (factory)
            return Loaded{factory(), {}};
        Loaded failed{nullptr, QStringLiteral("%1: %2").arg(QLatin1String(what), why)};
        qWarning().noquote() << failed.error;
        return failed;
    }();
    if (!loaded.made && error)
        *error = loaded.error;
    return loaded.made;
}

} // namespace PlatformModule
