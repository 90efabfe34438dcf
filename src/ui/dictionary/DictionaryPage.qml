import QtQuick
import Pendro

// The voice dictionary page (made with nothing but the theme; reads the store). Its page is yet to be built.
PageScaffold {
    id: page
    objectName: "dictionaryPage"

    PageHeader {
        width: parent.width
        theme: page.theme
        section: "dictionary"
        title: "Dictionary"
    }
}
