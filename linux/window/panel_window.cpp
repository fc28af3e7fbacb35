// SPDX-License-Identifier: GPL-3.0-or-later
// The window makes every control of kControls (kind, name, caption, container, place, size, tab
// order) at the screen's logical DPI, keeps one exclusive group per frame, and forwards every
// click of a button or option (Qt's own clicked, emitted before the button repaints:
// linux/window/paint_later.h) to VorlaneForm::Click, and the window's closing to
// VorlaneForm::Close, once, however the panel ends: the user's close, a signal, the session
// manager's logout or the application quitting. Each button and option has its shortcut key,
// working wherever the focus is in the window, and its tooltip, also its accessible description;
// an assistive tool's actions on it press it as a click does (linux/window/accessible_buttons.h).
// The form is the only thing it talks to, and it knows no handler by name.
#include "linux/window/panel_window.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGroupBox>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QMoveEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSessionManager>
#include <QShortcut>
#include <QStyle>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <iostream>
#include <vector>

#include "linux/window/accessible_buttons.h"
#include "linux/window/one_line_label.h"
#include "panel/placement.h"

namespace vorlane {

namespace {

// The controls whose caption does not say what they do (the arrows' "<" and ">"): screen readers
// name them by their help row's words.
constexpr std::array<ControlId, 2> kNamedByTheirHelp = {ControlId::Down, ControlId::Up};

// A frame comes before the options it holds, so each option finds its frame already made.
constexpr bool ContainersComeFirst() {
    for (std::size_t i = 0; i < kControls.size(); ++i) {
        if (kControls[i].container && static_cast<std::size_t>(*kControls[i].container) >= i) {
            return false;
        }
    }
    return true;
}
static_assert(ContainersComeFirst());

int QtKey(ShortcutKey key) {
    using enum ShortcutKey;
    const int n = static_cast<int>(key);
    if (key <= Digit9) return Qt::Key_1 + n - static_cast<int>(Digit1);
    if (key >= F5) return Qt::Key_F5 + n - static_cast<int>(F5);
    switch (key) {
        case C: return Qt::Key_C;
        case S: return Qt::Key_S;
        case R: return Qt::Key_R;
        case PageUp: return Qt::Key_PageUp;
        case PageDown: return Qt::Key_PageDown;
        default: return 0;
    }
}

PixelRect ToPixelRect(const QRect& r) { return {r.x(), r.y(), r.width(), r.height()}; }

QString ToQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Every size of the desktop's icon theme (assets/hicolor/NxN/), each read when first drawn: the
// window manager, the task bar and the window switcher each take theirs, at any scale.
QIcon PanelIcon() {
    QIcon icon;
    QDirIterator sizes(QStringLiteral(":/hicolor"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (sizes.hasNext()) {
        sizes.next();
        const int side = sizes.fileName().section(QLatin1Char('x'), 0, 0).toInt();
        icon.addFile(sizes.filePath() + QStringLiteral("/org.vorlane.Vorlane.png"),
                     QSize(side, side));
    }
    return icon;
}

}  // namespace

bool WindowSystemKnowsPlaces() {
    // Qt's Wayland platforms: "wayland", "wayland-egl", ...
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

QFont PanelFont() {
    QFont font(QStringLiteral("DejaVu Sans Condensed"));
    font.setPointSizeF(7.5);
    return font;
}

PanelWindow::PanelWindow()
    : dpi_(qRound(QGuiApplication::primaryScreen()->logicalDotsPerInch())), paint_later_(this) {
    UsePanelAccessibleButtons();
    setObjectName(ToQString(kWindow.name));
    setWindowTitle(ToQString(kWindow.title));
    // The icon is made once the event loop runs, after the window is on the screen: reading it
    // took a tenth of the panel's start.
    QTimer::singleShot(0, this, [this] { setWindowIcon(PanelIcon()); });
    setFont(PanelFont());
    setFixedSize(TwipsToPixels(kWindow.client_width_twips, dpi_),
                 TwipsToPixels(kWindow.client_height_twips, dpi_));

    for (const ControlSpec& spec : kControls) {
        QWidget* control = MakeControl(spec);
        control->setObjectName(ToQString(spec.name));
        control->setGeometry(
            TwipsToPixels(spec.left_twips, dpi_), TwipsToPixels(spec.top_twips, dpi_),
            TwipsToPixels(spec.width_twips, dpi_), TwipsToPixels(spec.height_twips, dpi_));
        controls_[static_cast<std::size_t>(spec.id)] = control;
    }
    for (const ControlId id : kNamedByTheirHelp) {
        Control(id)->setAccessibleName(ToQString(HelpFor(id)->what));
    }
    for (const ControlHelp& help : kControlHelp) {
        const QString tooltip = ToQString(Tooltip(help));
        Control(help.id)->setToolTip(tooltip);
        Control(help.id)->setAccessibleDescription(tooltip);
        auto* shortcut = new QShortcut(this);
        shortcut->setKey(QKeySequence(QtKey(help.key)));
        shortcut->setObjectName(ToQString(Spec(help.id).name) + QStringLiteral("Shortcut"));
        connect(shortcut, &QShortcut::activated, this, [this, id = help.id] { Press(id); });
    }
    for (ControlId id : kInitiallyChosen) Option(id)->setChecked(true);

    // The keyboard order: by tab index, over the controls that take the focus.
    QWidget* previous = nullptr;
    for (ControlId id : TabOrder()) {
        QWidget* control = Control(id);
        if (control->focusPolicy() == Qt::NoFocus) continue;
        if (previous != nullptr) setTabOrder(previous, control);
        previous = control;
    }
    Control(kInitialFocus)->setFocus();
}

QWidget* PanelWindow::MakeControl(const ControlSpec& spec) {
    QWidget* parent = spec.container ? Control(*spec.container) : this;
    const QString caption = ToQString(spec.caption);
    switch (spec.kind) {
        case ControlKind::CommandButton: {
            auto* button = new QPushButton(caption, parent);
            paint_later_.Watch(button);
            return button;
        }
        case ControlKind::OptionButton: {
            auto* option = new QRadioButton(caption, parent);
            paint_later_.Watch(option);
            groups_[static_cast<std::size_t>(*spec.container)]->addButton(option);
            // Tab enters the group at its chosen option, as desktop option groups do; the
            // arrow keys move the choice inside the group.
            option->setFocusPolicy(Qt::ClickFocus);
            connect(option, &QAbstractButton::toggled, option, [option](bool chosen) {
                option->setFocusPolicy(chosen ? Qt::StrongFocus : Qt::ClickFocus);
            });
            return option;
        }
        case ControlKind::Frame: {
            auto* group = new QButtonGroup(this);
            group->setExclusive(true);
            groups_[static_cast<std::size_t>(spec.id)] = group;
            return new QGroupBox(caption, parent);
        }
        case ControlKind::Label: return new OneLineLabel(caption, parent);
    }
    return nullptr;
}

void PanelWindow::Attach(VorlaneForm& form) {
    form_ = &form;
    for (const ControlSpec& spec : kControls) {
        auto* button = qobject_cast<QAbstractButton*>(Control(spec.id));
        if (button == nullptr) continue;  // labels and frames do nothing
        // clicked, not toggled: a choice set from code must not run the option's handler.
        connect(button, &QAbstractButton::clicked, this, [this, button, id = spec.id] {
            // A hidden arrow cannot be clicked, even by input sent straight to it.
            if (button->isHidden()) return;
            form_->Click(id);
            if (after_handler_) after_handler_();
        });
    }
    // Logging out: the session manager asks every program to keep its data now, and may end it
    // without a close afterwards. The position is written then; a close that follows (the
    // logout went on, or was cancelled and the user closes later) writes it again only if the
    // window has moved since.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) {
        if (!shut_down_) CloseForm();
    });
    // Quitting by any other road than the window's close still runs shutdown.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { ShutDownOnce(); });
}

bool PanelWindow::Press(ControlId id) {
    auto* button = qobject_cast<QAbstractButton*>(Control(id));
    if (button == nullptr || button->isHidden()) return false;
    button->click();
    return true;
}

std::optional<ControlId> PanelWindow::IdOf(const QWidget* control) const {
    const auto found = std::find(controls_.begin(), controls_.end(), control);
    if (found == controls_.end()) return std::nullopt;
    return static_cast<ControlId>(found - controls_.begin());
}

void PanelWindow::Follow(std::int32_t centre_hz) {
    form_->Follow(centre_hz);
    if (after_handler_) after_handler_();
}

QAbstractButton* PanelWindow::Option(ControlId id) const {
    return qobject_cast<QAbstractButton*>(Control(id));
}

QButtonGroup* PanelWindow::GroupOf(ControlId option) const {
    return groups_[static_cast<std::size_t>(*Spec(option).container)];
}

void PanelWindow::SetVisible(ControlId id, bool visible) { Control(id)->setVisible(visible); }
bool PanelWindow::IsVisible(ControlId id) { return !Control(id)->isHidden(); }

// The window's focus widget, which it keeps while another window is active.
bool PanelWindow::HasFocus(ControlId id) { return focusWidget() == Control(id); }
void PanelWindow::MoveFocus(ControlId id) { Control(id)->setFocus(); }

bool PanelWindow::IsChosen(ControlId id) { return Option(id)->isChecked(); }

void PanelWindow::SetChosen(ControlId id, bool chosen) {
    if (chosen) {
        Option(id)->setChecked(true);
        return;
    }
    // An exclusive group keeps its chosen button; let go of the rule for this one change.
    QButtonGroup* group = GroupOf(id);
    group->setExclusive(false);
    Option(id)->setChecked(false);
    group->setExclusive(true);
}

void PanelWindow::SetText(ControlId id, std::string_view text) {
    static_cast<OneLineLabel*>(Control(id))->Show(ToQString(text));
}

float PanelWindow::LeftTwips() { return left_.Twips(pos().x(), dpi_); }
float PanelWindow::TopTwips() { return top_.Twips(pos().y(), dpi_); }

void PanelWindow::SetLeftTwips(float left) { move(left_.Set(left, dpi_), pos().y()); }
void PanelWindow::SetTopTwips(float top) { move(pos().x(), top_.Set(top, dpi_)); }

void PanelWindow::KeepTitleBarOnScreen() {
    std::vector<ScreenArea> screens;
    for (const QScreen* screen : QGuiApplication::screens()) {
        screens.push_back(
            {ToPixelRect(screen->geometry()), ToPixelRect(screen->availableGeometry())});
    }
    const int title_bar = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
    const QRect frame(pos(), size() + QSize(0, title_bar));
    const PixelPoint place = PlaceOnScreens(ToPixelRect(frame), title_bar, screens);
    if (QPoint(place.x, place.y) != pos()) move(place.x, place.y);
}

void PanelWindow::EndWithRunTimeError(const RunTimeError& error) {
    const std::string report = error.Report();
    std::cerr << report << std::endl;
    QMessageBox box(QMessageBox::Critical, ToQString(kWindow.title), ToQString(report),
                    QMessageBox::Ok);
    box.setObjectName(QStringLiteral("RunTimeError"));
    box.setTextFormat(Qt::PlainText);
    box.setWindowIcon(PanelIcon());
    box.exec();
    // Ends the event loop if it runs; before it runs, main sees the form's Ended().
    QCoreApplication::exit(kRunTimeErrorStatus);
}

void PanelWindow::closeEvent(QCloseEvent* event) {
    ShutDownOnce();
    event->accept();
}

void PanelWindow::moveEvent(QMoveEvent* event) {
    if (WindowSystemKnowsPlaces()) last_place_ = Place{LeftTwips(), TopTwips()};
    QWidget::moveEvent(event);
}

void PanelWindow::ShutDownOnce() {
    if (form_ == nullptr || shut_down_) return;
    shut_down_ = true;
    CloseForm();
}

void PanelWindow::CloseForm() {
    QGuiApplication::sync();  // a move the window system has not yet told us of still counts
    form_->Close();
}

}  // namespace vorlane
