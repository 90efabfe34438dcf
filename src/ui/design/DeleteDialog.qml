import QtQuick
import Pendro

// The one dialog of a page's `DeleteConfirmation`: it is open while the model asks,
// and its answer goes back to the model.
ConfirmDialog {
    id: dialog
    required property DeleteConfirmation confirmation

    title: confirmation.title
    message: confirmation.message
    confirmText: "Delete"
    cancelText: "Cancel"
    onConfirmed: confirmation.confirm()
    onCancelled: confirmation.cancel()

    Connections {
        target: dialog.confirmation
        function onChanged() {
            if (dialog.confirmation.asking)
                dialog.open()
            else
                dialog.close()
        }
    }
}
