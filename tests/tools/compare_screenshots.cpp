// Compares the screenshots of two runs pixel for pixel: for every PNG found under
// both folders (by its path below them), the pixels that differ, where they lie and
// by how much at most. With an output folder, writes each differing picture there
// with its changed pixels in red over a faded copy of the first.
//   compare_screenshots BEFORE AFTER [DIFFS]
// Exit status: 0 when every shared picture is the same, 1 when some differ.
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QImage>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

struct Difference
{
    qsizetype pixels = 0;
    QRect bounds;
    int largest = 0; // the largest difference of a channel
};

Difference compare(const QImage& a, const QImage& b, QImage* marked)
{
    Difference d;
    if (marked) {
        *marked = a.copy();
        for (int y = 0; y < marked->height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(marked->scanLine(y));
            for (int x = 0; x < marked->width(); ++x)
                row[x] = qRgb(128 + qGray(row[x]) / 2, 128 + qGray(row[x]) / 2, 128 + qGray(row[x]) / 2);
        }
    }
    for (int y = 0; y < a.height(); ++y) {
        const auto* rowA = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* rowB = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            if (rowA[x] == rowB[x])
                continue;
            ++d.pixels;
            d.bounds |= QRect(x, y, 1, 1);
            d.largest = std::max(
                {d.largest, std::abs(qRed(rowA[x]) - qRed(rowB[x])), std::abs(qGreen(rowA[x]) - qGreen(rowB[x])),
                 std::abs(qBlue(rowA[x]) - qBlue(rowB[x])), std::abs(qAlpha(rowA[x]) - qAlpha(rowB[x]))});
            if (marked)
                marked->setPixel(x, y, qRgb(230, 0, 0));
        }
    }
    return d;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 2 || args.size() > 3) {
        std::fprintf(stderr, "usage: compare_screenshots BEFORE AFTER [DIFFS]\n");
        return 2;
    }
    const QDir before(args[0]);
    const QDir after(args[1]);
    const QString diffs = args.value(2);
    QStringList names;
    for (QDirIterator it(before.path(), {QStringLiteral("*.png")}, QDir::Files, QDirIterator::Subdirectories);
         it.hasNext();)
        names.append(before.relativeFilePath(it.next()));
    names.sort();
    int same = 0;
    int differ = 0;
    int unmatched = 0;
    for (const QString& name : names) {
        if (!after.exists(name)) {
            std::printf("only before: %s\n", qPrintable(name));
            ++unmatched;
            continue;
        }
        const QImage a = QImage(before.filePath(name)).convertToFormat(QImage::Format_ARGB32);
        const QImage b = QImage(after.filePath(name)).convertToFormat(QImage::Format_ARGB32);
        if (a.size() != b.size()) {
            std::printf("%s: %dx%d, now %dx%d\n", qPrintable(name), a.width(), a.height(), b.width(), b.height());
            ++differ;
            continue;
        }
        QImage marked;
        const Difference d = compare(a, b, diffs.isEmpty() ? nullptr : &marked);
        if (d.pixels == 0) {
            ++same;
            continue;
        }
        ++differ;
        std::printf("%s: %lld pixels differ within %d,%d %dx%d, by %d at most\n", qPrintable(name),
                    static_cast<long long>(d.pixels), d.bounds.x(), d.bounds.y(), d.bounds.width(), d.bounds.height(),
                    d.largest);
        if (!diffs.isEmpty()) {
            const QString path = QDir(diffs).filePath(name);
            QDir().mkpath(QFileInfo(path).path());
            marked.save(path);
        }
    }
    std::printf("%d the same, %d differ, %d only before\n", same, differ, unmatched);
    return differ > 0 ? 1 : 0;
}
