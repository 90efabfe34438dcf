import QtQuick
import Pendro

// The projects page (made with nothing but the theme; reads the store). Its page is yet to be built.
PageScaffold {
    id: page
    objectName: "projectsPage"

    PageHeader {
        width: parent.width
        theme: page.theme
        section: "projects"
        title: "Projects"
    }
}
