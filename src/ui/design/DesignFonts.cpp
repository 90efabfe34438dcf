/*
 * Registers a fixed list of font files with Qt, notes which could not be used, and sets the
 * application font. load() wraps this so that it happens once, and a separate lookup names icons
 * for characters.
 */
#include "ui/design/DesignFonts.h"

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>

namespace DesignFonts {
namespace {

// Debian's fonts-inter and fonts-jetbrains-mono. Inter's text cut and the weights
// the styles use; the display cut is left out so that one family answers "Inter".
const char* const fontFiles[] = {
    "/usr/share/fonts/opentype/inter/Inter-Regular.otf",
    "/usr/share/fonts/opentype/inter/Inter-Italic.otf",
    "/usr/share/fonts/opentype/inter/Inter-Medium.otf",
    "/usr/share/fonts/opentype/inter/Inter-SemiBold.otf",
    "/usr/share/fonts/opentype/inter/Inter-Bold.otf",
    "/usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-Regular.ttf",
    "/usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-Medium.ttf",
    "/usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-Bold.ttf",
};

Loaded loadOnce()
{
    Loaded loaded;
    for (const char* file : fontFiles) {
        const QString path = QString::fromLatin1(file);
        // A file that is absent and one that Qt cannot load both end as -1, so missingFiles lists
        // either kind.
        const int id = QFile::exists(path) ? QFontDatabase::addApplicationFont(path) : -1;
        if (id < 0) {
            loaded.missingFiles.append(path);
            continue;
        }
        for (const QString& family : QFontDatabase::applicationFontFamilies(id))
            if (!loaded.families.contains(family))
                loaded.families.append(family);
    }
    // Set even when files are missing; Qt then substitutes another family.
    QFont font(uiFamily);
    font.setPixelSize(13);
    QGuiApplication::setFont(font);
    return loaded;
}

} // namespace

Loaded load()
{
    // A static local is initialised on the first call only, so files installed later are not
    // noticed until the next start.
    static const Loaded loaded = loadOnce();
    return loaded;
}

QString iconForCharacter(char32_t character)
{
    // An empty string means the character has no icon.
    switch (character) {
    case U'\u23F8': return QStringLiteral("pause.fill");
    default: return {};
    }
}

} // namespace DesignFonts
