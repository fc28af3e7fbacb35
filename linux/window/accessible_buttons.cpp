// SPDX-License-Identifier: GPL-3.0-or-later
// Qt's own actions bypass the click: its Toggle only flips the option (no clicked, so no handler
// and no command), and its Press clicks a tenth of a second later, folding a second Press that
// comes within that time into the first. Here the Press of a button, and the Toggle (or Press)
// of an option, run the control's click at once, one each.
#include "linux/window/accessible_buttons.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>

#include "linux/window/panel_window.h"

namespace vorlane {

namespace {

class AccessibleButton final : public QAccessibleWidget {
  public:
    explicit AccessibleButton(QAbstractButton* button) : QAccessibleWidget(button) {}

    QAccessible::Role role() const override {
        return Button()->isCheckable() ? QAccessible::RadioButton : QAccessible::Button;
    }

    // The name is the caption (the captions have no mnemonics to strip), not the frame's.
    QString text(QAccessible::Text kind) const override {
        if (kind != QAccessible::Name) return QAccessibleWidget::text(kind);
        const QString name = widget()->accessibleName();
        return name.isEmpty() ? Button()->text() : name;
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = Button()->isCheckable();
        state.checked = Button()->isChecked();
        state.pressed = Button()->isDown();
        return state;
    }

    QStringList actionNames() const override {
        return QStringList{Button()->isCheckable() ? toggleAction() : pressAction()} +
               QAccessibleWidget::actionNames();
    }

    void doAction(const QString& action) override {
        if (action != pressAction() && !(action == toggleAction() && Button()->isCheckable())) {
            QAccessibleWidget::doAction(action);
            return;
        }
        // Looked up at each action: Qt may make this interface while the panel is still making
        // its controls.
        auto* panel = dynamic_cast<PanelWindow*>(Button()->window());
        if (panel == nullptr) return;
        if (const auto id = panel->IdOf(Button())) panel->Press(*id);
    }

  private:
    QAbstractButton* Button() const { return static_cast<QAbstractButton*>(widget()); }
};

QAccessibleInterface* PanelButtonInterface(const QString& /*class_name*/, QObject* object) {
    auto* button = qobject_cast<QAbstractButton*>(object);
    if (button == nullptr || dynamic_cast<PanelWindow*>(button->window()) == nullptr)
        return nullptr;
    return new AccessibleButton(button);
}

}  // namespace

void UsePanelAccessibleButtons() {
    static const bool installed = [] {
        QAccessible::installFactory(&PanelButtonInterface);
        return true;
    }();
    static_cast<void>(installed);
}

}  // namespace vorlane
