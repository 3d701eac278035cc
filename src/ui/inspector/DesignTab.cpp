#include "ui/inspector/DesignTab.h"

#include <QChildEvent>
#include <QEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace pelto {

void NoInputFilter::installOn(QObject& object) {
    if (std::find(watched_.begin(), watched_.end(), &object) == watched_.end()) {
        object.installEventFilter(this);
        watched_.push_back(&object);
        connect(&object, &QObject::destroyed, this, [this](QObject* gone) {
            watched_.erase(std::remove(watched_.begin(), watched_.end(), gone), watched_.end());
        });
    }
    for (QObject* child : object.children()) {
        if (child->isWidgetType()) {
            installOn(*child);
        }
    }
}

void NoInputFilter::apply(QWidget& widget, bool blocking) {
    blocking_ = blocking;
    installOn(widget);
}

bool NoInputFilter::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::ChildAdded: {
        QObject* child = static_cast<QChildEvent*>(event)->child();
        if (child->isWidgetType()) {
            installOn(*child);
        }
        return false;
    }
    case QEvent::Wheel:
        if (blocking_) {
            event->ignore(); // on to the parent, and so to the scrolling column
            return true;
        }
        return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ContextMenu:
    case QEvent::FocusIn:
    case QEvent::Shortcut:
    case QEvent::DragEnter:
    case QEvent::Drop:
        if (blocking_) {
            if (event->type() == QEvent::FocusIn) {
                if (auto* w = qobject_cast<QWidget*>(watched)) {
                    w->clearFocus();
                }
            }
            return true;
        }
        return false;
    default:
        return false;
    }
}

std::string_view toString(DesignSection section) {
    static constexpr std::string_view names[] = {
        "page",   "briefing", "agents",          "header", "moodboard", "position",
        "layout", "scale",    "appearance",      "text",   "shaders",   "fill",
        "stroke", "effects",  "selectionColors", "grids",  "export"};
    return names[static_cast<int>(section)];
}

SectionSlot::SectionSlot(DesignSection section, QWidget* parent) : QWidget(parent), section_(section) {
    setObjectName(QString::fromUtf8(toString(section).data(), qsizetype(toString(section).size())));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
}

void SectionSlot::setContent(QWidget* content) {
    delete content_;
    content_ = content;
    if (content_) {
        layout_->addWidget(content_);
    }
}

std::vector<DesignSection> DesignTab::visibleSections(const DesignSnapshot& s, bool scaleMode) {
    using D = DesignSection;
    if (s.isEmpty) {
        return {D::page, D::briefing, D::agents};
    }
    std::vector<D> shown{D::header, D::moodboard, D::position, D::layout};
    if (scaleMode) {
        shown.push_back(D::scale);
        return shown;
    }
    shown.push_back(D::appearance);
    if (s.text.applicable) {
        shown.push_back(D::text);
    }
    if (s.effects.applicable) {
        shown.push_back(D::shaders);
    }
    if (s.fill.applicable) {
        shown.push_back(D::fill);
    }
    if (s.stroke.paints.applicable) {
        shown.push_back(D::stroke);
    }
    if (s.effects.applicable) {
        shown.push_back(D::effects);
    }
    if (s.showsSelectionColors) {
        shown.push_back(D::selectionColors);
    }
    if (s.grids.applicable) {
        shown.push_back(D::grids);
    }
    shown.push_back(D::exportSettings);
    return shown;
}

bool DesignTab::usableViewOnly(DesignSection section) {
    // The moodboard section keeps its Sync (a web board is synced whatever the edit right) and
    // blocks its own editing rows.
    return section == DesignSection::exportSettings || section == DesignSection::agents ||
           section == DesignSection::moodboard;
}

DesignTab::DesignTab(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 24);
    column->setSpacing(0);
    for (int i = 0; i <= static_cast<int>(DesignSection::exportSettings); ++i) {
        const auto section = static_cast<DesignSection>(i);
        auto* s = new SectionSlot(section, this);
        s->hide();
        column->addWidget(s);
        slots_[section] = s;
        filters_[section] = std::make_unique<NoInputFilter>();
        blocked_[section] = false;
    }
    column->addStretch(1);
}

void DesignTab::show(const DesignSnapshot& s, bool scaleMode, bool canEdit) {
    const std::vector<DesignSection> visible = visibleSections(s, scaleMode);
    for (auto& [section, slot] : slots_) {
        const bool shown = std::find(visible.begin(), visible.end(), section) != visible.end();
        if (shown && slot->update) {
            slot->update(s);
        }
        slot->setVisible(shown);
        const bool block = !canEdit && !usableViewOnly(section);
        if (block != blocked_[section]) {
            blocked_[section] = block;
            filters_[section]->apply(*slot, block);
        }
    }
}

std::vector<DesignSection> DesignTab::shownSections() const {
    std::vector<DesignSection> shown;
    for (const auto& [section, slot] : slots_) {
        if (!slot->isHidden()) {
            shown.push_back(section);
        }
    }
    return shown;
}

bool DesignTab::isBlocking(DesignSection section) const {
    return blocked_.at(section);
}

} // namespace pelto
