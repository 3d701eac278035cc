#pragma once

// A one-line plain-text label that gives way to the controls beside it: its text is shortened with
// an ellipsis to the width the layout gives it, however long the full text.

#include <QLabel>

namespace pelto {

class ElidedLabel final : public QLabel {
public:
    explicit ElidedLabel(Qt::TextElideMode mode, QWidget* parent = nullptr);

    void setFullText(const QString& text);
    [[nodiscard]] const QString& fullText() const { return full_; }
    // Asks for no width of its own, so a long text never pushes its neighbours aside.
    [[nodiscard]] QSize minimumSizeHint() const override;
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();

    Qt::TextElideMode mode_;
    QString full_;
};

} // namespace pelto
