#pragma once

// A labelled row of an overlay form: a one-line label of a fixed width, then the content; at least
// 32 points tall. A title wider than its column is cut with an ellipsis and shown whole in the tool tip.
//
//     form->addWidget(new OverlayFormRow(QStringLiteral("Name"), 56, nameInput));

#include <QWidget>

class QLabel;

namespace pelto {

class OverlayFormRow final : public QWidget {
public:
    static constexpr int minimumHeight = 32;
    static constexpr int spacing = 8;
    OverlayFormRow(QString title, double labelWidth, QWidget* content, QWidget* parent = nullptr);
    [[nodiscard]] QLabel& label() const { return *label_; }
    [[nodiscard]] QSize sizeHint() const override;

private:
    QLabel* label_;
};

} // namespace pelto
