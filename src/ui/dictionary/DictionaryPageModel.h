#pragma once

#include "ui/design/DeleteConfirmation.h"
#include "ui/design/SplicedListModel.h"
#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include "BulkImportModel.h"
#include "ui/projects/ProjectPagesServices.h"

// The dictionary page as one list of rows, so that only the rows on screen are
// made however many terms there are: per section its label row, its entries and
// its add row, then the new-project row. It holds the page's drafts and runs the
// page's actions through the dictionary's and the store's operations; the import
// sheet has a model of its own. The personal section's key is the empty text, a
// project's its id.
class DictionaryPageModel : public SplicedListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ProjectPagesServices* services READ services WRITE setServices NOTIFY servicesChanged REQUIRED)
    Q_PROPERTY(QString newProjectName READ newProjectName WRITE setNewProjectName NOTIFY newProjectNameChanged)
    Q_PROPERTY(bool canCreateProject READ canCreateProject NOTIFY newProjectNameChanged)
    // The bulk import sheet's own model.
    Q_PROPERTY(BulkImportModel* importSheet READ importSheet CONSTANT)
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

    BulkImportModel* importSheet() const { return m_importSheet; }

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

Q_SIGNALS:
    void servicesChanged();
    void newProjectNameChanged();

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
    bool m_rebuildPosted = false;
    DeleteConfirmation* m_deleteConfirmation;
    BulkImportModel* m_importSheet;
};
