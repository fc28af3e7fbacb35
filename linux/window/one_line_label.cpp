// SPDX-License-Identifier: GPL-3.0-or-later
#include "linux/window/one_line_label.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>

#include "panel/layout.h"

namespace vorlane {

OneLineLabel::OneLineLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    // Without this QLabel guesses the format, and a text that looks like markup would be rendered
    // as rich text.
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
}

void OneLineLabel::Show(const QString& text) {
    setText(text);
    Fit();
}

// Starts from the parent's font, not the label's own, which an earlier call may have shrunk: with
// a 10 pt parent, a scale of 0.8 gives 8 pt however often this runs. The label therefore needs a
// parent.
void OneLineLabel::Fit() {
    const QFont base = parentWidget()->font();
    const QByteArray utf8 = text().toUtf8();
    const std::string_view whole =
        LeadingCharacters(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())),
                          kCallSignShownWhole);
    const QString leading = QString::fromUtf8(whole.data(), static_cast<qsizetype>(whole.size()));
    const double room = contentsRect().width();
    auto at_scale = [&base](double scale) {
        QFont font = base;
        font.setPointSizeF(base.pointSizeF() * scale);
        return font;
    };
    setFont(at_scale(FontScaleThatFits([&](double scale) {
        return QFontMetricsF(at_scale(scale), this).horizontalAdvance(leading) <= room;
    })));
    // Must follow setFont, because Shown() cuts the text by the metrics of the font now set.
    setToolTip(Shown() == text() ? QString() : text());
}

// A new width changes both the scale that fits and where the text is cut.
void OneLineLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    Fit();
}

QString OneLineLabel::Shown() const {
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

// Draws the text itself, since QLabel would paint text() uncut, without the ellipsis.
void OneLineLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const Qt::Alignment alignment = QStyle::visualAlignment(layoutDirection(), this->alignment());
    style()->drawItemText(&painter, contentsRect(),
                          static_cast<int>(alignment.toInt() | Qt::TextSingleLine), palette(),
                          isEnabled(), Shown(), foregroundRole());
}

}  // namespace vorlane
