#pragma once

#include "ui/design/DeleteConfirmation.h"
#include "ui/design/SplicedListModel.h"
#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include "store/BulkTerms.h"
#include "ui/projects/ProjectPagesServices.h"

// The dictionary page as one list of rows, so that only the rows on screen are
// made however many terms there are: per section its label row, its entries and
// its add row, then the new-project row. It holds the page's drafts, the import
// sheet's text and target, and runs the page's actions through the dictionary's
// and the store's operations. The personal section's key is the empty text, a
// project's its id.
class DictionaryPageModel : public SplicedListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ProjectPagesServices* services READ services WRITE setServices NOTIFY servicesChanged REQUIRED)
    Q_PROPERTY(QString newProjectName READ newProjectName WRITE setNewProjectName NOTIFY newProjectNameChanged)
    Q_PROPERTY(bool canCreateProject READ canCreateProject NOTIFY newProjectNameChanged)
    // The import sheet. Its text is read for the preview as it changes: at once
    // while the editor holds it, on a worker when it costs the editor more to lay
    // out than the window can wait (`bulkLarge`, `LayoutCost`), which then shows
    // only its first lines (`bulkHead`).
    Q_PROPERTY(bool showBulkImport READ showBulkImport WRITE setShowBulkImport NOTIFY bulkChanged)
    Q_PROPERTY(QString bulkText READ bulkText WRITE setBulkText NOTIFY bulkTextChanged)
    Q_PROPERTY(bool bulkLarge READ bulkLarge NOTIFY bulkTextChanged)
    Q_PROPERTY(QString bulkHead READ bulkHead NOTIFY bulkTextChanged)
    Q_PROPERTY(QString bulkSizeText READ bulkSizeText NOTIFY bulkTextChanged)
    Q_PROPERTY(bool bulkCounting READ bulkCounting NOTIFY bulkTextChanged)
    Q_PROPERTY(int bulkPreviewCount READ bulkPreviewCount NOTIFY bulkTextChanged)
    Q_PROPERTY(QString bulkPreviewText READ bulkPreviewText NOTIFY bulkTextChanged)
    // Why the text cannot be imported (a limit it passes), or what of it is skipped.
    Q_PROPERTY(QString bulkNotice READ bulkNotice NOTIFY bulkTextChanged)
    Q_PROPERTY(bool bulkRefused READ bulkRefused NOTIFY bulkTextChanged)
    Q_PROPERTY(bool canImport READ canImport NOTIFY bulkTextChanged)
    // The choices of "Import to:" ("Personal", then the projects) and the one chosen.
    Q_PROPERTY(QStringList targetNames READ targetNames NOTIFY targetsChanged)
    Q_PROPERTY(int targetIndex READ targetIndex WRITE setTargetIndex NOTIFY targetsChanged)
    // The same choices as the picker's menu rows (`MenuItems`): the value is the
    // index, the one chosen is checked.
    Q_PROPERTY(QVariantList targetMenu READ targetMenu NOTIFY targetsChanged)
    Q_PROPERTY(bool showImportDone READ showImportDone NOTIFY importDoneChanged)
    Q_PROPERTY(QString importDoneTitle READ importDoneTitle NOTIFY importDoneChanged)
    Q_PROPERTY(QString importDoneMessage READ importDoneMessage NOTIFY importDoneChanged)
    // Asked by an entry's remove button before the entry goes.
    Q_PROPERTY(DeleteConfirmation* deleteConfirmation READ deleteConfirmation CONSTANT)
public:
    enum class Kind { Label, Entry, Add, NewProject };
    Q_ENUM(Kind)
    enum Role {
        KindRole = Qt::UserRole + 1,
        SectionRole,     // "" for personal, else the project's id
        SectionNameRole, // "Personal" or the project's name
        ActiveRole,      // the project's terms are the ones in use
        EntryIdRole,
        TermRole,
        HintRole,
        FirstInCardRole,
        LastInCardRole,
        DraftTermRole,
        DraftHintRole,
        CanAddRole,
        ShownTermRole, // the term as shown among other text
    };

    static constexpr int importDoneDelayMs = 400;
    // The longest text the sheet's editor holds, whatever it costs to lay out
    // (`LayoutCost`): laid out on the window's thread, a longer or costlier text
    // would stop the window. Such a paste is held here instead.
    static constexpr qsizetype editorTextLimit = 10'000;
    // How much of such a text the sheet shows: its first lines, each cut short,
    // and no more than a fifth of what the editor may cost.
    static constexpr int headLines = 12;
    static constexpr qsizetype headLineLength = 160;

    explicit DictionaryPageModel(QObject* parent = nullptr);

    ProjectPagesServices* services() const { return m_services; }
    DeleteConfirmation* deleteConfirmation() const { return m_deleteConfirmation; }
    void setServices(ProjectPagesServices* services);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QString newProjectName() const { return m_newProjectName; }
    void setNewProjectName(const QString& name);
    bool canCreateProject() const;

    bool showBulkImport() const { return m_showBulkImport; }
    void setShowBulkImport(bool shown);
    QString bulkText() const { return m_bulkText; }
    void setBulkText(const QString& text);
    bool bulkLarge() const { return m_bulkLarge; }
    // Whether the editor can hold `text` (its length and its layout's cost).
    static bool editorHolds(const QString& text);
    QString bulkHead() const { return m_bulkHead; }
    QString bulkSizeText() const;
    bool bulkCounting() const { return !m_read.has_value(); }
    int bulkPreviewCount() const;
    QString bulkPreviewText() const;
    QString bulkNotice() const;
    bool bulkRefused() const;
    bool canImport() const;
    // The editor's paste (`selectionStart` to `selectionEnd` is replaced): true when
    // the text would grow past `editorTextLimit`, and it was taken here instead;
    // false when the editor can paste it itself. `selection`: the X11 selection.
    Q_INVOKABLE bool pasteLarge(int selectionStart, int selectionEnd, bool selection = false);
    QStringList targetNames() const;
    int targetIndex() const;
    QVariantList targetMenu() const;
    void setTargetIndex(int index);
    std::optional<QString> bulkTarget() const { return m_bulkTarget; }
    bool showImportDone() const { return m_showImportDone; }
    QString importDoneTitle() const;
    QString importDoneMessage() const { return m_importSkipped; }
    int importCount() const { return m_importCount; }
    // An import is being made ready on a worker, or written over the next turns.
    bool importing() const { return m_importing; }

    // The add rows' drafts, by section.
    Q_INVOKABLE void setDraftTerm(const QString& section, const QString& text);
    Q_INVOKABLE void setDraftHint(const QString& section, const QString& text);
    QString draftTerm(const QString& section) const { return m_draftTerms.value(section); }
    QString draftHint(const QString& section) const { return m_draftHints.value(section); }
    // Return in an add row, or its button: a non-empty term is added, it and its
    // hint held to the rule of every typed line.
    Q_INVOKABLE void addTerm(const QString& section);
    // An entry row's edit ended: the dictionary is changed when the edit says so.
    // Returns the outcome (EntryEdit::Outcome) and the texts the fields show.
    Q_INVOKABLE QVariantMap commitEdit(const QString& section, const QString& entryId, const QString& draftTerm,
                                       const QString& draftHint);
    Q_INVOKABLE void removeEntry(const QString& section, const QString& entryId);
    // An entry's remove button: the term as shown is what the confirmation names.
    Q_INVOKABLE void requestRemoval(const QString& section, const QString& entryId, const QString& term);
    // A project's toggle, with the state it showed: a toggle that showed a state
    // no longer true changes nothing (the row shows the state anew).
    Q_INVOKABLE void toggleActiveProject(const QString& projectId, bool shownActive);
    // Return in the new-project field, or "Add project".
    Q_INVOKABLE void createProject();
    // The sheet's "Import": into the target chosen in the sheet.
    Q_INVOKABLE void importPasted();
    Q_INVOKABLE void dismissImportDone();

Q_SIGNALS:
    void servicesChanged();
    void newProjectNameChanged();
    void bulkChanged();
    void bulkTextChanged();
    void targetsChanged();
    void importDoneChanged();

private:
    struct Row
    {
        Kind kind = Kind::Label;
        QString section;
        qsizetype entry = -1; // index into the dictionary's entries
        QString entryId;
        bool firstInCard = false;
        bool sameAs(const Row& o) const { return kind == o.kind && section == o.section && entryId == o.entryId; }
    };
    void scheduleRebuild();
    void rebuild();
    void draftChanged(const QString& section);
    bool isActive(const QString& section) const;
    QString sectionName(const QString& section) const;

    QPointer<ProjectPagesServices> m_services;
    QList<Row> m_rows;
    QHash<QString, QString> m_draftTerms;
    QHash<QString, QString> m_draftHints;
    QString m_newProjectName;
    bool m_showBulkImport = false;
    QString m_bulkText;
    bool m_bulkLarge = false;
    QString m_bulkHead;
    struct Reading
    {
        BulkTerms terms;
        bool blank = true; // white space and line breaks only
    };
    std::optional<Reading> m_read = Reading(); // of m_bulkText; absent while a worker reads it
    quint64 m_readsStarted = 0;
    std::optional<QString> m_bulkTarget;
    int m_importCount = 0;
    bool m_importing = false; // an import is being made ready or written
    QString m_importSkipped;
    bool m_showImportDone = false;
    bool m_rebuildPosted = false;
    DeleteConfirmation* m_deleteConfirmation;
};
