#pragma once

#include "reports/PeriodExport.h"
#include "reports/ProjectFilterField.h"
#include "reports/ReportPeriod.h"
#include "reports/ReportPresentation.h"
#include "ui/design/RowsModel.h"
#include "ui/reports/NarrativeLoader.h"
#include "ui/reports/ReportServices.h"

#include <QPointer>
#include <QQmlParserStatus>
#include <QStringList>

#include <chrono>
#include <memory>

// The reports page's one object for QML, made with the page and dropped with it:
// the period state, the project filter and the export of the engine, the chart's
// bars and the two lists drawn from the report, and the narrative of the period.
class ReportsPageModel : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(ReportServices* services READ services WRITE setServices NOTIFY servicesChanged)
    Q_PROPERTY(QObject* period READ periodObject NOTIFY servicesChanged)
    Q_PROPERTY(QObject* filter READ filterObject NOTIFY servicesChanged)
    Q_PROPERTY(QObject* periodExport READ periodExportObject NOTIFY servicesChanged)
    // period controls
    Q_PROPERTY(bool nextDisabled READ nextDisabled NOTIFY periodChanged)
    Q_PROPERTY(QDateTime customFromLower READ customFromLower NOTIFY customDatesChanged)
    Q_PROPERTY(QDateTime customFromUpper READ customFromUpper NOTIFY customDatesChanged)
    Q_PROPERTY(QDateTime customToLower READ customToLower NOTIFY customDatesChanged)
    Q_PROPERTY(QDateTime customToUpper READ customToUpper NOTIFY customDatesChanged)
    // the report's figures
    Q_PROPERTY(bool pending READ pending NOTIFY reportChanged)
    Q_PROPERTY(bool figuresFaint READ figuresFaint NOTIFY figuresFaintChanged)
    Q_PROPERTY(bool figuresReady READ figuresReady NOTIFY figuresReadyChanged)
    Q_PROPERTY(QString totalCaption READ totalCaption NOTIFY reportChanged)
    Q_PROPERTY(QString totalText READ totalText NOTIFY reportChanged)
    Q_PROPERTY(QString tasksTotalText READ tasksTotalText NOTIFY reportChanged)
    Q_PROPERTY(QString chartTitle READ chartTitle NOTIFY reportChanged)
    Q_PROPERTY(bool showsBarValues READ showsBarValues NOTIFY reportChanged)
    Q_PROPERTY(int barSpacing READ barSpacing NOTIFY reportChanged)
    Q_PROPERTY(QStringList barLabels READ barLabels NOTIFY reportChanged)
    Q_PROPERTY(RowsModel* bars READ bars CONSTANT)
    Q_PROPERTY(RowsModel* projects READ projects CONSTANT)
    Q_PROPERTY(RowsModel* tasks READ tasks CONSTANT)
    Q_PROPERTY(int hiddenTaskCount READ hiddenTaskCount NOTIFY reportChanged)
    Q_PROPERTY(QString showMoreText READ showMoreText NOTIFY reportChanged)
    // narrative
    Q_PROPERTY(QString narrative READ narrativeText NOTIFY narrativeChanged)
    Q_PROPERTY(bool narrativeVisible READ narrativeVisible NOTIFY narrativeChanged)
    Q_PROPERTY(QString narrativeCaption READ narrativeCaption NOTIFY filterChanged)

public:
    explicit ReportsPageModel(QObject* parent = nullptr);
    ~ReportsPageModel() override;

    ReportServices* services() const { return m_services; }
    void setServices(ReportServices* services);
    ReportPeriod* period() const { return m_period.get(); }
    ProjectFilterField* filter() const { return m_filter.get(); }
    PeriodExport* periodExport() const { return m_export.get(); }
    QObject* periodObject() const { return m_period.get(); }
    QObject* filterObject() const { return m_filter.get(); }
    QObject* periodExportObject() const { return m_export.get(); }

    // Shown and no longer shown (the page calls them; made in QML, it appears once complete).
    Q_INVOKABLE void appear();
    Q_INVOKABLE void disappear();

    bool nextDisabled() const;
    QDateTime customFromLower() const;
    QDateTime customFromUpper() const;
    QDateTime customToLower() const;
    QDateTime customToUpper() const;
    bool pending() const;
    // The figures show faint once new ones have been awaited for `faintDelay`: a
    // quick computation swaps them without a flash (and two repaints of the page).
    bool figuresFaint() const { return m_figuresFaint; }
    static constexpr std::chrono::milliseconds faintDelay{200};
    // From the page's first report on: the figures are made then, their rows with
    // them, rather than made empty and filled all at once when the report comes.
    bool figuresReady() const { return m_figuresReady; }
    QString totalCaption() const;
    QString totalText() const;
    QString tasksTotalText() const;
    QString chartTitle() const;
    bool showsBarValues() const { return m_chart.showsBarValues; }
    int barSpacing() const { return m_chart.barSpacing; }
    // Every bar's label, in order: the chart writes them all at one size.
    QStringList barLabels() const;
    RowsModel* bars() const { return m_bars; }
    RowsModel* projects() const { return m_projects; }
    RowsModel* tasks() const { return m_tasks; }
    int hiddenTaskCount() const { return int(m_taskView.hiddenCount); }
    QString showMoreText() const { return m_taskView.showMoreText; }
    QString narrativeText() const;
    bool narrativeVisible() const;
    QString narrativeCaption() const;

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void servicesChanged();
    void periodChanged();
    void customDatesChanged();
    void filterChanged(); // the selection
    void reportChanged();
    void narrativeChanged();
    void figuresFaintChanged();
    void figuresReadyChanged();

private:
    void rebuildRows();
    void rebuildTasks();
    void loadNarrative();
    void followPending();
    void setFiguresFaint(bool faint);

    QPointer<ReportServices> m_services;
    std::unique_ptr<ReportPeriod> m_period;
    std::unique_ptr<ProjectFilterField> m_filter;
    std::unique_ptr<PeriodExport> m_export;
    RowsModel* m_bars;
    RowsModel* m_projects;
    RowsModel* m_tasks;
    ChartLayout m_chart;
    TaskListView m_taskView;
    quint64 m_faintTimer = 0;
    bool m_figuresFaint = false;
    bool m_figuresReady = false;
    bool m_complete = false;
    bool m_shown = false;
    NarrativeLoader* m_narrative = nullptr; // none without an assistant
};
