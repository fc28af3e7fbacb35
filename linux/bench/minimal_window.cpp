// SPDX-License-Identifier: GPL-3.0-or-later
// The yardstick for the panel's start-up and memory: a plain Qt window with the same 22 widgets
// at the same places, and nothing else (no settings, no bus, no handlers).
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>
#include <array>

#include "panel/layout.h"

// Builds a fixed-size window from the panel's layout table, shows it and runs the event loop until
// the program ends. One pass over the table makes each widget under its container, or under the
// window if it has none, and places it.
int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Minimal"));
    // At 96 DPI a pixel is 15 twips, so 1500 twips become 100 pixels.
    window.setFixedSize(vorlane::TwipsToPixels(vorlane::kWindow.client_width_twips, 96),
                        vorlane::TwipsToPixels(vorlane::kWindow.client_height_twips, 96));
    // Indexed by control id. A container has to come before its children in kControls: otherwise
    // its entry is still null and they are made without a parent, outside the window.
    std::array<QWidget*, vorlane::kControls.size()> made{};
    for (const vorlane::ControlSpec& spec : vorlane::kControls) {
        QWidget* parent =
            spec.container ? made[static_cast<std::size_t>(*spec.container)] : &window;
        const QString caption =
            QString::fromLatin1(spec.caption.data(), static_cast<qsizetype>(spec.caption.size()));
        QWidget* widget = nullptr;
        switch (spec.kind) {
            case vorlane::ControlKind::CommandButton:
                widget = new QPushButton(caption, parent);
                break;
            case vorlane::ControlKind::OptionButton:
                widget = new QRadioButton(caption, parent);
                break;
            case vorlane::ControlKind::Frame: widget = new QGroupBox(caption, parent); break;
            case vorlane::ControlKind::Label: widget = new QLabel(caption, parent); break;
        }
        // Qt counts a child's position from its parent, so left and top of a control in a frame
        // are measured from that frame's corner.
        widget->setGeometry(vorlane::TwipsToPixels(spec.left_twips, 96),
                            vorlane::TwipsToPixels(spec.top_twips, 96),
                            vorlane::TwipsToPixels(spec.width_twips, 96),
                            vorlane::TwipsToPixels(spec.height_twips, 96));
        made[static_cast<std::size_t>(spec.id)] = widget;
    }
    window.show();
    return QApplication::exec();
}
