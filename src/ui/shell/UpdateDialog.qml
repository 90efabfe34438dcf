import QtQuick
import Pendro

// The outcome of an update check: a newer version offers its download page in
// the browser; otherwise one button to acknowledge.
ConfirmDialog {
    id: dialog
    required property Updater updater

    objectName: "updateDialog"
    title: updater.resultTitle
    message: updater.resultMessage
    confirmText: updater.resultOffersDownload ? "Open Download Page" : "OK"
    cancelText: updater.resultOffersDownload ? "Later" : ""
    confirmKind: Looks.Accent // opening a web page destroys nothing
    Component.onCompleted: open()
    onConfirmed: updater.resultOffersDownload ? updater.openDownloadPage() : updater.dismissResult()
    onCancelled: updater.dismissResult()
}
