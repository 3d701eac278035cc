#pragma once

// The profile row at the top of Home's sidebar: the person's avatar (their photo, or their initial on
// the colour collaborators see them in) and the name they are shown by, over the field colour while
// the pointer is over it. The sidebar draws it in place; the widget shows it on its own (galleries).

#include "ui/foundation/DSColor.h"

#include <QWidget>

class QPainter;

namespace pelto {

class UserProfile;

class HomeProfileRow final : public QWidget {
    Q_OBJECT
public:
    static constexpr int width = 284;
    static constexpr int height = 32;

    /// A row over `profile`, which outlives it.
    explicit HomeProfileRow(const UserProfile& profile, QWidget* parent = nullptr);

    /// Draws the row of `profile` into `row`.
    static void paint(QPainter& painter, const QRectF& row, const UserProfile& profile, bool hovered,
                      Appearance look);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const UserProfile& profile_;
};

} // namespace pelto
