#include "ui/inspector/ThemeModeControls.h"

#include "commands/VariableCommands.h"
#include "editor/Editor.h"
#include "ui/controls/ControlPaint.h"
#include "ui/controls/DarkMenu.h"
#include "ui/controls/IconButton.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <functional>

namespace pelto {
namespace ThemeModes {

bool anySet(const DesignSnapshot::Modes& s) {
    for (const auto& c : s.collections) {
        if (c.explicitMode.isMixed() || (c.explicitMode.value() && c.explicitMode.value()->has_value())) {
            return true;
        }
    }
    return false;
}

std::vector<std::optional<DarkMenu::Item>> entries(Editor& editor, const DesignSnapshot::Modes& s,
                                                   bool isPage) {
    std::vector<std::optional<DarkMenu::Item>> out;
    std::vector<const DesignSnapshot::Modes::Collection*> shown;
    for (const auto& c : s.collections) {
        if (c.modes.size() >= 2) {
            shown.push_back(&c);
        }
    }
    for (std::size_t k = 0; k < shown.size(); ++k) {
        const auto& c = *shown[k];
        if (shown.size() >= 2) {
            if (k > 0) {
                out.emplace_back(std::nullopt);
            }
            out.emplace_back(DarkMenu::Item::header(QString::fromStdString(c.name)));
        }
        const bool automatic =
            !c.explicitMode.isMixed() && (!c.explicitMode.value() || !c.explicitMode.value()->has_value());
        const std::string collection = c.id;
        Editor* target = &editor;
        out.emplace_back(DarkMenu::Item{
            .title = isPage ? QStringLiteral("Default") : QStringLiteral("Auto"),
            .checked = automatic,
            .action = [target, collection] { commands::setMode(*target, std::nullopt, collection); }});
        out.emplace_back(std::nullopt);
        for (const VariableMode& mode : c.modes) {
            const bool checked = !c.explicitMode.isMixed() && c.explicitMode.value() &&
                                 *c.explicitMode.value() == std::optional<std::string>(mode.id);
            const std::string id = mode.id;
            out.emplace_back(DarkMenu::Item{
                .title = QString::fromStdString(mode.name),
                .checked = checked,
                .action = [target, id, collection] { commands::setMode(*target, id, collection); }});
        }
    }
    return out;
}

std::vector<std::pair<std::string, QString>> pinned(const DesignSnapshot::Modes& s) {
    std::vector<std::pair<std::string, QString>> out;
    for (const auto& c : s.collections) {
        if (c.explicitMode.isMixed() || !c.explicitMode.value() || !c.explicitMode.value()->has_value()) {
            continue;
        }
        const std::string& id = **c.explicitMode.value();
        QString mode = QStringLiteral("Mode");
        for (const VariableMode& m : c.modes) {
            if (m.id == id) {
                mode = QString::fromStdString(m.name);
            }
        }
        out.emplace_back(c.id, QString::fromStdString(c.name) + QStringLiteral(": ") + mode);
    }
    return out;
}

} // namespace ThemeModes

ThemeModeButton::ThemeModeButton(SectionContext context, bool isPage, QWidget* parent)
    : QWidget(parent), context_(context), isPage_(isPage) {
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    button_ = new IconButton(
        {.symbol = QStringLiteral("moon"), .help = QStringLiteral("Apply theme mode"), .size = 32});
    line->addWidget(button_);
    setRecord({});
}

void ThemeModeButton::setRecord(const DesignSnapshot::Modes& record) {
    record_ = record;
    bool any = false;
    for (const auto& c : record.collections) {
        any = any || c.modes.size() >= 2;
    }
    setVisible(any);
    button_->setOptions({.symbol = QStringLiteral("moon"),
                         .help = QStringLiteral("Apply theme mode"),
                         .size = 32,
                         .highlight = ThemeModes::anySet(record),
                         .action = [this] { openMenu(); }});
}

void ThemeModeButton::openMenu() {
    menu_ = DarkMenu::menu(ThemeModes::entries(context_.editor, record_, isPage_));
    DarkMenu::popUpBelow(context_.menus, *menu_, button_, 4);
}

namespace {
/// One pinned collection: its text and the cross, on a field-coloured rounded plate that stops 40 pt
/// short of the right edge.
class PinnedModeRow final : public QWidget {
public:
    static constexpr int trailing = 40;

    PinnedModeRow(const QString& text, std::function<void()> clear) {
        setFixedHeight(32);
        auto* line = new QHBoxLayout(this);
        line->setContentsMargins(8, 0, trailing, 0);
        line->setSpacing(8);
        label = new QLabel(text);
        label->setTextFormat(Qt::PlainText);
        label->setFont(DS::Font::body().font());
        label->setMinimumWidth(0);
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        line->addWidget(label, 1);
        cross = new IconButton({.symbol = QStringLiteral("cross-large"),
                                .help = QStringLiteral("Back to Auto"),
                                .size = 24,
                                .action = std::move(clear)});
        line->addWidget(cross);
    }

    QLabel* label;
    IconButton* cross;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(tokenColor(DS::Color::field, *this));
        p.drawRoundedRect(QRectF(0, 0, width() - trailing, height()), 8, 8);
    }
};
} // namespace

ThemeModeRow::ThemeModeRow(SectionContext context, QWidget* parent) : QWidget(parent), context_(context) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
}

int ThemeModeRow::rowCount() const {
    return int(rows_.size());
}

QString ThemeModeRow::rowText(int row) const {
    return static_cast<PinnedModeRow*>(rows_.at(std::size_t(row)))->label->text();
}

IconButton& ThemeModeRow::clearButton(int row) const {
    return *static_cast<PinnedModeRow*>(rows_.at(std::size_t(row)))->cross;
}

void ThemeModeRow::setRecord(const DesignSnapshot::Modes& record) {
    // A row's own cross may be what changed the record: its button goes after the click, not in it.
    for (QWidget* row : rows_) {
        row->hide();
        layout()->removeWidget(row);
        row->deleteLater();
    }
    rows_.clear();
    Editor& editor = context_.editor;
    for (const auto& [collection, text] : ThemeModes::pinned(record)) {
        const std::string id = collection;
        auto* row = new PinnedModeRow(text, [&editor, id] { commands::setMode(editor, std::nullopt, id); });
        layout()->addWidget(row);
        rows_.push_back(row);
    }
    updateGeometry();
}

} // namespace pelto
