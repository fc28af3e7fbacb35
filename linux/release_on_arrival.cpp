// SPDX-License-Identifier: GPL-3.0-or-later
#include "linux/release_on_arrival.h"

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QMouseEvent>
#include <QThread>
#include <QWindow>
#include <utility>

namespace vorlane {

namespace {

// What an X event is to the panel: input that Qt would deliver to a widget, and whether it is
// the left button's release, where it happened.
struct XInput {
    bool input = false;
    bool left_release = false;
    xcb_window_t window = 0;
    QPointF at;  // in the window's own pixels
};

constexpr std::uint32_t kLeftButton = 1;

constexpr XInput kOtherInput{true, false, 0, {}};

XInput Read(const xcb_generic_event_t& event, int input_extension) {
    switch (event.response_type & 0x7f) {
        case XCB_KEY_PRESS:
        case XCB_KEY_RELEASE:
        case XCB_BUTTON_PRESS:
        case XCB_MOTION_NOTIFY: return kOtherInput;
        case XCB_BUTTON_RELEASE: {  // a server or a Qt without the input extension's pointer
            const auto& release = reinterpret_cast<const xcb_button_release_event_t&>(event);
            return {true, release.detail == kLeftButton, release.event,
                    QPointF(release.event_x, release.event_y)};
        }
        case XCB_GE_GENERIC: break;
        default: return {};
    }
    const auto& generic = reinterpret_cast<const xcb_ge_generic_event_t&>(event);
    if (generic.extension != input_extension) return {};
    switch (generic.event_type) {
        case XCB_INPUT_TOUCH_BEGIN:
        case XCB_INPUT_TOUCH_UPDATE:
        case XCB_INPUT_TOUCH_END: return kOtherInput;
        case XCB_INPUT_KEY_PRESS:
        case XCB_INPUT_KEY_RELEASE:
        case XCB_INPUT_BUTTON_PRESS:
        case XCB_INPUT_BUTTON_RELEASE:
        case XCB_INPUT_MOTION: break;
        default: return {};
    }
    // The same layout for all five. Qt hears each of them twice, first from the device that
    // made it and then from the master pointer it moved, and takes the master's; a release is
    // taken from whichever comes first, the rest of the slave's are not Qt's input.
    const auto& device = reinterpret_cast<const xcb_input_button_release_event_t&>(event);
    const bool left_release = generic.event_type == XCB_INPUT_BUTTON_RELEASE &&
                              device.detail == kLeftButton &&
                              (device.flags & XCB_INPUT_POINTER_EVENT_FLAGS_POINTER_EMULATED) == 0;
    if (device.deviceid == device.sourceid && !left_release) return {};
    return {true, left_release, device.event,
            QPointF(device.event_x / 65536.0, device.event_y / 65536.0)};  // 16.16 fixed point
}

}  // namespace

ReleaseOnArrival::ReleaseOnArrival() {
    const auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
    if (QGuiApplication::platformName() != QLatin1String("xcb") || connection == nullptr) return;
    const xcb_query_extension_reply_t* input = xcb_get_extension_data(connection, &xcb_input_id);
    if (input != nullptr && input->present) input_extension_ = input->major_opcode;
    // The event loop goes to wait only once it has delivered all it took.
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                     &connections_, [this] { input_since_wait_ = false; });
    qApp->installNativeEventFilter(this);
    installed_ = true;
}

ReleaseOnArrival::~ReleaseOnArrival() {
    if (installed_) qApp->removeNativeEventFilter(this);
}

void ReleaseOnArrival::Pressed(QAbstractButton* button, const QMouseEvent& press) {
    const bool mouse_left_press = press.button() == Qt::LeftButton &&
                                  press.source() == Qt::MouseEventNotSynthesized &&
                                  button->isDown();
    holding_ = installed_ && mouse_left_press ? button : nullptr;
}

void ReleaseOnArrival::Released(QAbstractButton* button) {
    if (holding_ == button) holding_ = nullptr;
}

bool ReleaseOnArrival::nativeEventFilter(const QByteArray& type, void* message, qintptr*) {
    if (type != "xcb_generic_event_t") return false;
    const XInput input = Read(*static_cast<const xcb_generic_event_t*>(message), input_extension_);
    if (!input.input) return false;
    const bool first = !std::exchange(input_since_wait_, true);
    if (!input.left_release) return false;
    const QPointer<QAbstractButton> button = std::exchange(holding_, nullptr);
    auto* taker = dynamic_cast<TakesReleaseOnArrival*>(button.data());
    QWidget* window = taker != nullptr ? button->window() : nullptr;
    const QWindow* handle = window != nullptr ? window->windowHandle() : nullptr;
    if (first && handle != nullptr && handle->winId() == input.window && button->isDown() &&
        QThread::currentThread()->loopLevel() == 1 &&
        QApplication::activePopupWidget() == nullptr &&
        QApplication::activeModalWidget() == nullptr) {
        paint_later_.Hold(window);
        taker->ReleasedOnArrival(button->mapFrom(window, input.at / handle->devicePixelRatio()));
    }
    return false;  // Qt delivers its own release as well, to a button that is up by then
}

ReleaseOnArrival::PaintLater::PaintLater() {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(1);
    timer_.callOnTimeout(this, [this] { Paint(); });
}

void ReleaseOnArrival::PaintLater::Hold(QWidget* window) {
    if (window_ != window) {
        if (window_ != nullptr) window_->removeEventFilter(this);
        window_ = window;
        window_->installEventFilter(this);
    }
    if (!timer_.isActive()) timer_.start();
}

// Qt paints a window when its UpdateRequest comes; while the paint is held the request is kept
// back, and the dirty parts wait in Qt's repaint manager.
bool ReleaseOnArrival::PaintLater::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window_ || event->type() != QEvent::UpdateRequest || !timer_.isActive()) {
        return false;
    }
    held_ = true;
    return true;
}

void ReleaseOnArrival::PaintLater::Paint() {
    if (std::exchange(held_, false) && window_ != nullptr) {
        QCoreApplication::postEvent(window_, new QEvent(QEvent::UpdateRequest),
                                    Qt::LowEventPriority);
    }
}

}  // namespace vorlane
