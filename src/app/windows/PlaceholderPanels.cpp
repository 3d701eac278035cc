#include "app/windows/PlaceholderPanels.h"

#include "editor/Editor.h"
#include "ui/foundation/AppIcons.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"
#include "ui/foundation/Sym.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <string_view>
#include <utility>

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

constexpr std::array<std::pair<Tool, std::string_view>, 7> toolIcons{{
    {Tool::move, Sym::move},
    {Tool::frame, Sym::frame},
    {Tool::rectangle, Sym::rectangle},
    {Tool::ellipse, Sym::ellipse},
    {Tool::pen, Sym::pen},
    {Tool::text, Sym::text},
    {Tool::hand, Sym::hand},
}};

/// The toolbar pill: one icon a tool, the current one on a field-coloured square.
class ToolbarPill final : public QWidget {
public:
    explicit ToolbarPill(Editor& editor) : editor_(editor) {
        setAttribute(Qt::WA_TranslucentBackground);
        connect(&editor, &Editor::toolPublished, this, [this] { update(); });
    }
    [[nodiscard]] QSize sizeHint() const override {
        return {static_cast<int>(toolIcons.size() * 32 + 2 * 4), 40};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const Appearance look = appearanceOf(palette());
        QPainterPath pill;
        pill.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), DS::Radius::md + 4,
                            DS::Radius::md + 4);
        painter.fillPath(pill, DS::Color::panel.resolve(look));
        painter.setPen(QPen(DS::Color::border.resolve(look), 1));
        painter.drawPath(pill);
        double x = 4;
        for (const auto& [tool, icon] : toolIcons) {
            const QRectF slot(x, 4, 32, 32);
            const bool current = editor_.tool() == tool;
            if (current) {
                QPainterPath back;
                back.addRoundedRect(slot, DS::Radius::md, DS::Radius::md);
                painter.fillPath(back, DS::Color::field.resolve(look));
            }
            AppIcons::paint(painter, icon, slot.adjusted(8, 8, -8, -8),
                            (current ? DS::Color::text : DS::Color::textSecondary).resolve(look));
            x += 32;
        }
    }

private:
    Editor& editor_;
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

QWidget* PlaceholderPanels::toolbar(Editor& editor) {
    return new ToolbarPill(editor);
}

} // namespace pelto
