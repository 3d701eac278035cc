#pragma once

// The labelled rows and the link button of the inspector, its overlays and dialogs (the caption and
// the push buttons are the kit's `Caption`, `PrimaryButton` and `SecondaryButton`):
//
// - Captioned: a caption above any content, 4 points apart.
// - FullRow: the content across the row, leaving 40 points free at the trailing end.
//
// The link button is the kit's `LinkButton`; the overlay form row is the kit's `OverlayFormRow`.

#include "ui/controls/LinkButton.h"
#include "ui/controls/OverlayFormRow.h"

#include <QWidget>

#include <functional>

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

} // namespace pelto
