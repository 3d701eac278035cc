#pragma once

// What a person reads on a sheet laid out at its real size: every shown text has the room its font
// needs at the width it got (a wrapped label its whole height for that width, a one-line label its
// line, a field its font with the frame around it), and lies inside the area it belongs to. Each fault
// comes back as one line naming the widget and its text, so a failing test says what is cut.

#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QString>
#include <QWidget>

#include <string>
#include <vector>

namespace pelto::test {

inline std::string describe(const QWidget& w) {
    QString text;
    if (const auto* label = qobject_cast<const QLabel*>(&w))
        text = label->text();
    else if (const auto* field = qobject_cast<const QLineEdit*>(&w))
        text = field->text().isEmpty() ? field->placeholderText() : field->text();
    return (QString::fromLatin1(w.metaObject()->className()) + QStringLiteral(" \u201c") + text.left(40) +
            QStringLiteral("\u201d"))
        .toStdString();
}

/// The faults of the texts shown in `root`, whose rectangles must lie inside `area` (in `root`'s
/// coordinates). Hidden widgets and empty labels are passed over.
inline std::vector<std::string> cutTexts(const QWidget& root, const QRect& area) {
    std::vector<std::string> faults;
    for (const QWidget* w : root.findChildren<const QWidget*>()) {
        if (!w->isVisibleTo(&root))
            continue;
        const auto* label = qobject_cast<const QLabel*>(w);
        const auto* field = qobject_cast<const QLineEdit*>(w);
        if ((!label || label->text().isEmpty()) && !field)
            continue;
        const QRect at(w->mapTo(&root, QPoint(0, 0)), w->size());
        if (!area.contains(at))
            faults.push_back(describe(*w) + " lies outside its area");
        if (label && label->wordWrap()) {
            const int needed = label->heightForWidth(label->width());
            if (label->height() < needed)
                faults.push_back(describe(*w) + " is " + std::to_string(label->height()) + " high of the " +
                                 std::to_string(needed) + " its lines need");
        } else if (label) {
            const QFontMetrics metrics(label->font());
            if (label->height() < metrics.height() ||
                label->width() < metrics.horizontalAdvance(label->text()))
                faults.push_back(describe(*w) + " is cut");
        } else if (w->height() < w->sizeHint().height()) {
            faults.push_back(describe(*w) + " is " + std::to_string(w->height()) + " high of the " +
                             std::to_string(w->sizeHint().height()) + " its font and frame need");
        }
    }
    return faults;
}

} // namespace pelto::test
