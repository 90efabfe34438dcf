import QtQuick
import QtQuick.Templates as T
import Pendro

// The app's popups (menus, drop-downs, dialogs, sheets): a Templates popup that
// gives the keyboard back as it closes, to the control that opened it, or to
// `focusReturn.fallback` when that one is gone.
T.Popup {
    id: popup
    readonly property FocusReturn focusReturn: FocusReturn { popup: popup }
}
