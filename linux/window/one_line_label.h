// SPDX-License-Identifier: GPL-3.0-or-later
// A label that shows its text on one line, never wrapped: the call sign's rule of
// panel/layout.h (kCallSignShownWhole). Its text() stays the whole text, which its accessible
// name and the bus read; what it draws is Shown().
#pragma once

#include <QLabel>

namespace vorlane {

class OneLineLabel final : public QLabel {
  public:
    OneLineLabel(const QString& text, QWidget* parent);

    // Sets the text, in the largest size of the window's font, at most its own, at which its
    // first kCallSignShownWhole characters fit the label; a text that is cut at the right edge
    // gets itself whole as its tooltip.
    void Show(const QString& text);

    // The text as drawn: whole, or cut at the right edge with an ellipsis.
    QString Shown() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void Fit();  // the font's size and the tooltip, for the text and the label's width
};

}  // namespace vorlane
