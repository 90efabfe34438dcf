import QtQuick
import Pendro

// The reports page (made with nothing but the theme; its own defaults). Its page is yet to be built.
PageScaffold {
    id: page
    objectName: "reportsPage"

    PageHeader {
        width: parent.width
        theme: page.theme
        section: "reports"
        title: "Reports"
    }
}
