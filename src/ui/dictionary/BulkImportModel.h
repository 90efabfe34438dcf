#pragma once

#include "store/BulkTerms.h"
#include "ui/projects/ProjectPagesServices.h"

#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

class DictionaryImport;

// The bulk import sheet: its text, read for the preview as it changes, the
// dictionary it goes to, and the import's progress and outcome. The import itself
// is the dictionary's work (`DictionaryImport`): the sheet shows it running until
// its transaction has ended, and only then closes and tells the count.
class BulkImportModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the dictionary page")
    // The text is read at once while the editor holds it, on a worker when it costs
    // the editor more to lay out than the window can wait (`large`, `LayoutCost`),
    // which then shows only its first lines (`head`).
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(bool large READ large NOTIFY textChanged)
    Q_PROPERTY(QString head READ head NOTIFY textChanged)
    Q_PROPERTY(QString sizeText READ sizeText NOTIFY textChanged)
    Q_PROPERTY(bool counting READ counting NOTIFY textChanged)
    Q_PROPERTY(int previewCount READ previewCount NOTIFY textChanged)
    Q_PROPERTY(QString previewText READ previewText NOTIFY textChanged)
    // Why the text cannot be imported (a limit it passes), or what of it is skipped.
    Q_PROPERTY(QString notice READ notice NOTIFY textChanged)
    Q_PROPERTY(bool refused READ refused NOTIFY textChanged)
    Q_PROPERTY(bool canImport READ canImport NOTIFY textChanged)
    // An import is made ready or written and has not ended yet.
    Q_PROPERTY(bool importing READ importing NOTIFY textChanged)
    // The choices of "Import to:" ("Personal", then the projects) and the one chosen.
    Q_PROPERTY(QStringList targetNames READ targetNames NOTIFY targetsChanged)
    Q_PROPERTY(int targetIndex READ targetIndex WRITE setTargetIndex NOTIFY targetsChanged)
    // The same choices as the picker's menu rows (`MenuItems`): the value is the
    // index, the one chosen is checked.
    Q_PROPERTY(QVariantList targetMenu READ targetMenu NOTIFY targetsChanged)
    Q_PROPERTY(bool showDone READ showDone NOTIFY doneChanged)
    Q_PROPERTY(QString doneTitle READ doneTitle NOTIFY doneChanged)
    Q_PROPERTY(QString doneMessage READ doneMessage NOTIFY doneChanged)
public:
    static constexpr int doneDelayMs = 400;
    // The longest text the sheet's editor holds, whatever it costs to lay out
    // (`LayoutCost`): laid out on the window's thread, a longer or costlier text
    // would stop the window. Such a paste is held here instead.
    static constexpr qsizetype editorTextLimit = 10'000;
    // How much of such a text the sheet shows: its first lines, each cut short,
    // and no more than a fifth of what the editor may cost.
    static constexpr int headLines = 12;
    static constexpr qsizetype headLineLength = 160;

    explicit BulkImportModel(QObject* parent = nullptr);
    void setServices(ProjectPagesServices* services);

    bool shown() const { return m_shown; }
    void setShown(bool shown);
    QString text() const { return m_text; }
    void setText(const QString& text);
    bool large() const { return m_large; }
    // Whether the editor can hold `text` (its length and its layout's cost).
    static bool editorHolds(const QString& text);
    QString head() const { return m_head; }
    QString sizeText() const;
    bool counting() const { return !m_read.has_value(); }
    int previewCount() const;
    QString previewText() const;
    QString notice() const;
    bool refused() const;
    bool canImport() const;
    bool importing() const;
    // The editor's paste (`selectionStart` to `selectionEnd` is replaced): true when
    // the text would grow past `editorTextLimit`, and it was taken here instead;
    // false when the editor can paste it itself. `selection`: the X11 selection.
    Q_INVOKABLE bool pasteLarge(int selectionStart, int selectionEnd, bool selection = false);
    QStringList targetNames() const;
    int targetIndex() const;
    QVariantList targetMenu() const;
    void setTargetIndex(int index);
    std::optional<QString> target() const { return m_target; }
    void targetsMayHaveChanged();
    bool showDone() const { return m_showDone; }
    QString doneTitle() const;
    QString doneMessage() const;
    int doneCount() const { return m_done.count; }

    // "Import": into the target chosen.
    Q_INVOKABLE void importPasted();
    Q_INVOKABLE void dismissDone();

Q_SIGNALS:
    void shownChanged();
    void textChanged();
    void targetsChanged();
    void doneChanged();

private:
    DictionaryImport* import() const;
    void importEnded();

    QPointer<ProjectPagesServices> m_services;
    bool m_shown = false;
    QString m_text;
    bool m_large = false;
    QString m_head;
    struct Reading
    {
        BulkTerms terms;
        bool blank = true; // white space and line breaks only
    };
    std::optional<Reading> m_read = Reading(); // of m_text; absent while a worker reads it
    quint64 m_readsStarted = 0;
    std::optional<QString> m_target;
    struct Done
    {
        int count = 0;
        bool saved = true;
        QString skipped;
    };
    Done m_done;
    bool m_showDone = false;
};
