#pragma once

// A button drawn as a text link: the title in the body font and the accent colour, no padding,
// background, border or hover look; the text's bounding rectangle is the whole hit area.

#include "ui/controls/ClickArea.h"

#include <QString>

#include <functional>

namespace pelto {

class LinkButton final : public ClickArea {
public:
    LinkButton(QString title, std::function<void()> action, QWidget* parent = nullptr);

    void setTitle(QString title);
    [[nodiscard]] const QString& title() const { return title_; }
    [[nodiscard]] QSize sizeHint() const override;

    std::function<void()> action;

protected:
    void paintEvent(QPaintEvent* event) override;
    void clicked() override;

private:
    QString title_;
};

} // namespace pelto
