#include "app/windows/PlaceholderPanels.h"

#include "editor/Editor.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"

#include <QPainter>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace pelto {
namespace {

/// A panel column: a header and rows of text, read from the editor on every paint.
class TextPanel final : public QWidget {
public:
    using Rows = std::function<std::vector<QString>(const Editor&)>;

    TextPanel(Editor& editor, QString header, Rows rows)
        : editor_(editor), header_(std::move(header)), rows_(std::move(rows)) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        const auto repaint = [self = QPointer<QWidget>(this)] {
            if (self) {
                self->update();
            }
        };
        connect(&editor, &Editor::revisionPublished, this, repaint);
        connect(&editor, &Editor::selectionPublished, this, repaint);
        connect(&editor, &Editor::currentPagePublished, this, repaint);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const Appearance look = appearanceOf(palette());
        painter.fillRect(rect(), DS::Color::panel.resolve(look));
        const double inset = DS::Layout::panelInset;
        painter.setPen(DS::Color::text.resolve(look));
        painter.setFont(DS::Font::bodyStrong().font());
        painter.drawText(QRectF(inset, 0, width() - 2 * inset, DS::Size::header),
                         Qt::AlignLeft | Qt::AlignVCenter, header_);
        painter.fillRect(QRectF(0, DS::Size::header, width(), 1), DS::Color::border.resolve(look));
        painter.setPen(DS::Color::textSecondary.resolve(look));
        painter.setFont(DS::Font::body().font());
        double y = DS::Size::header + DS::Space::s8;
        for (const QString& row : rows_(editor_)) {
            if (y > height()) {
                break;
            }
            painter.drawText(
                QRectF(inset, y, width() - 2 * inset, DS::Size::row), Qt::AlignLeft | Qt::AlignVCenter,
                painter.fontMetrics().elidedText(row, Qt::ElideRight, width() - 2 * static_cast<int>(inset)));
            y += DS::Size::row;
        }
    }

private:
    Editor& editor_;
    QString header_;
    Rows rows_;
};

} // namespace

QWidget* PlaceholderPanels::layers(Editor& editor) {
    return new TextPanel(editor, QStringLiteral("Layers"), [](const Editor& e) {
        std::vector<QString> rows;
        const Document& document = e.document();
        for (const NodeID id : document.children(e.currentPage())) {
            if (const auto node = document.node(id)) {
                rows.push_back(QString::fromStdString(node->name));
            }
        }
        if (rows.empty()) {
            rows.push_back(QStringLiteral("No layers on this page"));
        }
        return rows;
    });
}

QWidget* PlaceholderPanels::inspector(Editor& editor) {
    return new TextPanel(editor, QStringLiteral("Design"), [](const Editor& e) {
        const std::size_t count = e.selection().size();
        if (count == 0) {
            return std::vector<QString>{QStringLiteral("Nothing selected")};
        }
        if (count == 1) {
            const auto node = e.singleSelection();
            return std::vector<QString>{node ? QString::fromStdString(node->name) : QString()};
        }
        return std::vector<QString>{QStringLiteral("%1 layers selected").arg(count)};
    });
}

} // namespace pelto
