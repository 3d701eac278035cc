#pragma once

// A search field on the rounded field background with the magnifying glass before the text: the
// Theme tab's search bar and the variables table's toolbar use it. The line edit inside is plain
// text, one line.

#include <QWidget>

class QLineEdit;

namespace pelto {

class SearchBox final : public QWidget {
public:
    explicit SearchBox(const QString& placeholder, QLineEdit* edit = nullptr, QWidget* parent = nullptr);
    [[nodiscard]] QLineEdit& edit() const { return *edit_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLineEdit* edit_;
};

} // namespace pelto
