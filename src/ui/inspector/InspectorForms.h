#pragma once

// The labelled rows and the link button of the inspector, its overlays and dialogs (the caption and
// the push buttons are the kit's `Caption`, `PrimaryButton` and `SecondaryButton`):
//
// - Captioned: a caption above any content, 4 points apart.
// - FullRow: the content across the row, leaving 40 points free at the trailing end.
// - OverlayFormRow: a one-line label of a fixed width, then the content; at least 32 points tall.
//
// The link button is the kit's `LinkButton`.

#include "ui/controls/LinkButton.h"

#include <QWidget>

#include <functional>

class QLabel;

namespace pelto {

class Captioned final : public QWidget {
public:
    Captioned(QString caption, QWidget* content, QWidget* parent = nullptr);
};

class FullRow final : public QWidget {
public:
    static constexpr int trailing = 40;
    explicit FullRow(QWidget* content, QWidget* parent = nullptr);
};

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
