#pragma once

// A line of secondary text centred in a row with 24 points above and below it: what a list shows in
// place of rows it does not have ("No results", "Sorting fonts…").

#include <QString>
#include <QWidget>

namespace pelto {

class ListMessage final : public QWidget {
public:
    explicit ListMessage(QWidget* parent);

    void setText(const QString& text);
    [[nodiscard]] const QString& text() const { return text_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
};

} // namespace pelto
