#include "reports/pdf/PdfFonts.h"

#include <QFontDatabase>
#include <QLoggingCategory>
#include <QStringList>

namespace {

Q_LOGGING_CATEGORY(lcPdf, "pendro.reports.pdf")

struct Families
{
    QString sans = QStringLiteral("Inter");
    QString mono = QStringLiteral("JetBrains Mono");
    bool loaded = true;
};

QString addFace(const QString& path, Families& families)
{
    const int id = QFontDatabase::addApplicationFont(path);
    const QStringList names = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
    if (names.isEmpty()) {
        qCWarning(lcPdf) << "could not load the face" << path;
        families.loaded = false;
        return {};
    }
    return names.first();
}

// Loaded once per process: Qt's font database is itself process-wide.
const Families& families()
{
    static const Families f = [] {
        Families f;
        const QString inter = QStringLiteral("/usr/share/fonts/opentype/inter/Inter-%1.otf");
        for (const char* style : {"Regular", "Medium", "SemiBold", "Bold"})
            if (QString name = addFace(inter.arg(QLatin1String(style)), f); !name.isEmpty())
                f.sans = name;
        const QString mono = QStringLiteral("/usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-%1.ttf");
        for (const char* style : {"Regular", "SemiBold"})
            if (QString name = addFace(mono.arg(QLatin1String(style)), f); !name.isEmpty())
                f.mono = name;
        return f;
    }();
    return f;
}

QFont face(const QString& family, qreal pointSize, QFont::Weight weight)
{
    QFont font(family);
    font.setPointSizeF(pointSize);
    font.setWeight(weight);
    font.setKerning(true);
    font.setHintingPreference(QFont::PreferNoHinting); // glyph advances as designed, at any resolution
    // Substituted glyphs (Inter's raised hyphen and colon between digits, code
    // ligatures) have no character of their own in the PDF's text map: a reader
    // copying "2025-03-09" would get "2025 03 09". Latin text needs no shaping.
    font.setStyleStrategy(QFont::PreferNoShaping);
    return font;
}

} // namespace

namespace PdfFonts {

QFont sans(qreal pointSize, QFont::Weight weight)
{
    return face(families().sans, pointSize, weight);
}

QFont mono(qreal pointSize, QFont::Weight weight)
{
    return face(families().mono, pointSize, weight);
}

bool loaded()
{
    return families().loaded;
}

} // namespace PdfFonts
