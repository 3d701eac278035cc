#include "ui/inspector/FramePresets.h"

#include "commands/Grouping.h"
#include "editor/Editor.h"
#include "ui/foundation/AppIcons.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace pelto {

QString FramePresets::Preset::sizeText() const {
    const auto whole = [](double v) { return QString::number(static_cast<long long>(std::trunc(v))); };
    return whole(width) + QChar(0x00D7) + whole(height);
}

const std::vector<FramePresets::Group>& FramePresets::groups() {
    // Names are shown as they are; the inch sizes carry a straight double quote.
    static const std::vector<Group> table{
        {"Phone",
         {{R"(iPhone Duo Closed)", 466, 678},
          {R"(iPhone Duo Open)", 951, 669},
          {R"(iPhone 18 Pro)", 402, 874},
          {R"(iPhone 18 Pro Max)", 440, 956},
          {R"(iPhone 17)", 402, 874},
          {R"(iPhone 16 & 17 Pro)", 402, 874},
          {R"(iPhone 16)", 393, 852},
          {R"(iPhone 16 & 17 Pro Max)", 440, 956},
          {R"(iPhone 16 Plus)", 430, 932},
          {R"(iPhone Air)", 420, 912},
          {R"(iPhone 14 & 15 Pro Max)", 430, 932},
          {R"(iPhone 14 & 15 Pro)", 393, 852},
          {R"(iPhone 13 & 14)", 390, 844},
          {R"(iPhone 14 Plus)", 428, 926},
          {R"(Android Compact)", 412, 917},
          {R"(Android Medium)", 700, 840}}},
        {"Tablet",
         {{R"(iPad mini 8.3)", 744, 1133},
          {R"(Surface Pro 8)", 1440, 960},
          {R"(iPad Pro 11")", 834, 1194},
          {R"(iPad Pro 12.9")", 1024, 1366},
          {R"(Android Expanded)", 1280, 800}}},
        {"Desktop",
         {{R"(MacBook Air)", 1280, 832},
          {R"(MacBook Pro 14")", 1512, 982},
          {R"(MacBook Pro 16")", 1728, 1117},
          {R"(Desktop)", 1440, 1024},
          {R"(Wireframes)", 1440, 1024},
          {R"(TV)", 1280, 720}}},
        {"Presentation",
         {{R"(Slide 16:9)", 1920, 1080},
          {R"(Slide 4:3)", 1024, 768}}},
        {"Watch",
         {{R"(Apple Watch Series 10 42mm)", 187, 223},
          {R"(Apple Watch Series 10 46mm)", 208, 248},
          {R"(Apple Watch 41mm)", 176, 215},
          {R"(Apple Watch 45mm)", 198, 242},
          {R"(Apple Watch 44mm)", 184, 224},
          {R"(Apple Watch 40mm)", 162, 197}}},
        {"Paper",
         {{R"(A4)", 595, 842},
          {R"(A5)", 420, 595},
          {R"(A6)", 297, 420},
          {R"(Letter)", 612, 792},
          {R"(Tabloid)", 792, 1224}}},
        {"Social media",
         {{R"(X post)", 1200, 675},
          {R"(X header)", 1500, 500},
          {R"(Facebook post)", 1200, 630},
          {R"(Facebook cover)", 820, 312},
          {R"(Instagram post)", 1080, 1350},
          {R"(Instagram story)", 1080, 1920},
          {R"(Dribbble shot)", 400, 300},
          {R"(Dribbble shot HD)", 800, 600},
          {R"(LinkedIn cover)", 1584, 396}}},
        {"Archive",
         {{R"(iPhone 13 mini)", 375, 812},
          {R"(iPhone 13 Pro Max)", 428, 926},
          {R"(iPhone 11 Pro Max)", 414, 896},
          {R"(iPhone 11 Pro / X)", 375, 812},
          {R"(iPhone 8 Plus)", 414, 736},
          {R"(iPhone 8)", 375, 667},
          {R"(iPhone SE)", 320, 568},
          {R"(Google Pixel 2)", 411, 731},
          {R"(Google Pixel 2 XL)", 411, 823},
          {R"(Android Large)", 360, 640},
          {R"(iPad mini 5)", 768, 1024},
          {R"(Surface Pro 4)", 1368, 912},
          {R"(MacBook)", 1152, 700},
          {R"(MacBook Pro)", 1440, 900},
          {R"(Surface Book)", 1500, 1000},
          {R"(iMac)", 1280, 720},
          {R"(Apple Watch 42mm)", 156, 195},
          {R"(Apple Watch 38mm)", 136, 170}}},
    };
    return table;
}

std::vector<std::optional<DarkMenu::Item>> FramePresets::menuEntries(std::function<void(const Preset&)> pick) {
    std::vector<std::optional<DarkMenu::Item>> out;
    for (const Group& group : groups()) {
        out.emplace_back(std::nullopt);
        out.push_back(DarkMenu::Item{.title = QString::fromStdString(group.name), .enabled = false, .action = [] {}});
        for (const Preset& preset : group.presets) {
            out.push_back(DarkMenu::Item{.title = QString::fromStdString(preset.name) + QStringLiteral("  ") +
                                                  preset.sizeText(),
                                         .action = [pick, preset] {
                                             if (pick) {
                                                 pick(preset);
                                             }
                                         }});
        }
    }
    return out;
}

QString FramePresetsPanel::Row::key() const {
    return QString::fromStdString(group->name + (preset ? preset->name : std::string()));
}

FramePresetsPanel::FramePresetsPanel(Editor& editor, QWidget* parent) : QWidget(parent), editor_(editor) {
    setObjectName(QStringLiteral("FramePresetsPanel"));
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    rebuild();
}

void FramePresetsPanel::reset() {
    expanded_ = {"Phone"};
    hovered_.reset();
    pressed_.reset();
    rebuild();
}

void FramePresetsPanel::rebuild() {
    rows_.clear();
    for (const FramePresets::Group& group : FramePresets::groups()) {
        rows_.push_back({&group, nullptr});
        if (expanded_.count(group.name)) {
            for (const FramePresets::Preset& preset : group.presets) {
                rows_.push_back({&group, &preset});
            }
        }
    }
    setFixedHeight(sizeHint().height());
    updateGeometry();
    update();
}

QSize FramePresetsPanel::sizeHint() const {
    return {240, 1 + titleHeight + rowHeight * int(rows_.size()) + 24};
}

QRect FramePresetsPanel::rowRect(std::size_t index) const {
    return {0, 1 + titleHeight + rowHeight * int(index), width(), rowHeight};
}

std::optional<std::size_t> FramePresetsPanel::rowAt(QPoint point) const {
    const int y = point.y() - 1 - titleHeight;
    if (y < 0 || point.x() < 0 || point.x() >= width()) {
        return std::nullopt;
    }
    const auto index = static_cast<std::size_t>(y / rowHeight);
    return index < rows_.size() ? std::optional(index) : std::nullopt;
}

void FramePresetsPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance look = appearanceOf(palette());
    p.fillRect(QRect(0, 0, width(), 1), DS::Color::border.resolve(look));
    p.setPen(DS::Color::text.resolve(look));
    p.setFont(DS::Font::bodyStrong().font());
    p.drawText(QRect(16, 1, width() - 32, titleHeight), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Frame"));
    const QFontMetrics large(DS::Font::large().font());
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const Row& row = rows_[i];
        const QRect r = rowRect(i);
        if (!row.preset) {
            const bool open = expanded_.count(row.group->name) > 0;
            const double icon = AppIcons::side(DS::Icon::sm().size());
            AppIcons::paint(p, open ? "chevron-bottom" : "chevron-right",
                            QRectF(8 + (8 - icon) / 2, r.center().y() - icon / 2 + 0.5, icon, icon),
                            DS::Color::textSecondary.resolve(look));
            p.setPen(DS::Color::text.resolve(look));
            p.setFont(DS::Font::bodyStrong().font());
            p.drawText(QRect(24, r.y(), r.width() - 32, r.height()), Qt::AlignVCenter | Qt::AlignLeft,
                       QString::fromStdString(row.group->name));
            continue;
        }
        if (hovered_ && *hovered_ == row.key()) {
            p.setPen(Qt::NoPen);
            p.setBrush(DS::Color::fieldHover.resolve(look));
            p.drawRoundedRect(QRectF(r).adjusted(8, 0, -8, 0), 8, 8);
        }
        // Qt 6.4 cannot ask for tabular figures; the sizes are right-aligned so their ends line up.
        const QFont digits = DS::Font::body().font();
        const QString size = row.preset->sizeText();
        const int sizeWidth = QFontMetrics(digits).horizontalAdvance(size);
        p.setFont(digits);
        p.setPen(DS::Color::textSecondary.resolve(look));
        p.drawText(QRect(r.right() - 16 - sizeWidth, r.y(), sizeWidth + 1, r.height()),
                   Qt::AlignVCenter | Qt::AlignRight, size);
        p.setFont(DS::Font::large().font());
        p.setPen(DS::Color::text.resolve(look));
        const int nameWidth = std::max(0, r.width() - 24 - 16 - sizeWidth - 8);
        p.drawText(QRect(24, r.y(), nameWidth, r.height()), Qt::AlignVCenter | Qt::AlignLeft,
                   large.elidedText(QString::fromStdString(row.preset->name), Qt::ElideRight, nameWidth));
    }
}

void FramePresetsPanel::mouseMoveEvent(QMouseEvent* event) {
    const auto index = rowAt(event->position().toPoint());
    std::optional<QString> key;
    if (index && rows_[*index].preset) {
        key = rows_[*index].key();
    }
    if (key != hovered_) {
        hovered_ = key;
        update();
    }
}

void FramePresetsPanel::leaveEvent(QEvent*) {
    if (hovered_) {
        hovered_.reset();
        update();
    }
}

void FramePresetsPanel::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton ? rowAt(event->position().toPoint()) : std::nullopt;
}

void FramePresetsPanel::mouseReleaseEvent(QMouseEvent* event) {
    const auto index = rowAt(event->position().toPoint());
    const bool same = event->button() == Qt::LeftButton && pressed_ && index == pressed_;
    pressed_.reset();
    if (!same) {
        return;
    }
    const Row row = rows_[*index];
    if (!row.preset) {
        if (!expanded_.erase(row.group->name)) {
            expanded_.insert(row.group->name);
        }
        rebuild();
        return;
    }
    commands::createFrame(editor_, row.preset->name, Size{row.preset->width, row.preset->height});
}

} // namespace pelto
