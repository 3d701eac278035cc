#pragma once

// The Design tab: a fixed order of sections, each a lasting widget handed its own record of the design
// snapshot, shown or hidden by the snapshot, the scale tool and the edit right. A section redraws only
// when its record changes (`setRecord` returns at once on an equal one), so view state inside a
// section (open overlays, expanded rows) survives every other change.
//
// Sections of later work plug in through `SectionSlot::setContent`; until then a slot is empty and
// takes no room. While the editor may not edit, every section but export (and, with nothing
// selected, the agents) ignores the pointer and the keyboard through an event filter: nothing dims,
// and the wheel still scrolls the column.

#include "ui/inspector/DesignSnapshot.h"

#include <QObject>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QVBoxLayout;

namespace pelto {

class Editor;

/// Swallows input to a widget and everything inside it (present and later children); wheel events go
/// on to the scrolling parent.
class NoInputFilter final : public QObject {
public:
    explicit NoInputFilter(QObject* parent = nullptr) : QObject(parent) {}
    /// Installs the filter on `widget` and its whole subtree, or removes it.
    void apply(QWidget& widget, bool blocking);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void installOn(QObject& object);
    std::vector<QObject*> watched_;
    bool blocking_ = false;
};

/// The sections of the tab, in their fixed order.
enum class DesignSection {
    page,
    briefing,
    agents,
    header,
    moodboard,
    position,
    layout,
    scale,
    appearance,
    text,
    shaders,
    fill,
    stroke,
    effects,
    selectionColors,
    grids,
    exportSettings,
};

[[nodiscard]] std::string_view toString(DesignSection section);

/// A section's place in the tab: a lasting container that holds the section's widget (none yet), the
/// record it was last handed, and how many times it was redrawn.
class SectionSlot final : public QWidget {
public:
    SectionSlot(DesignSection section, QWidget* parent = nullptr);
    [[nodiscard]] DesignSection section() const { return section_; }
    /// Puts the section's widget in the slot (owned).
    void setContent(QWidget* content);
    [[nodiscard]] QWidget* content() const { return content_; }
    /// Called with each new record; false, and nothing redrawn, when it equals the last one.
    std::function<bool(const DesignSnapshot&)> update;
    [[nodiscard]] int redraws() const { return redraws_; }
    void countRedraw() { ++redraws_; }

private:
    DesignSection section_;
    QWidget* content_ = nullptr;
    QVBoxLayout* layout_;
    int redraws_ = 0;
};

class DesignTab final : public QWidget {
public:
    /// The sections shown for a snapshot, in order.
    [[nodiscard]] static std::vector<DesignSection> visibleSections(const DesignSnapshot& s, bool scaleMode);
    /// Whether a section stays usable in a view-only document.
    [[nodiscard]] static bool usableViewOnly(DesignSection section);

    explicit DesignTab(QWidget* parent = nullptr);

    /// Shows the snapshot: sections hidden and shown, changed records handed over.
    void show(const DesignSnapshot& s, bool scaleMode, bool canEdit);

    [[nodiscard]] SectionSlot& slot(DesignSection section) const { return *slots_.at(section); }
    [[nodiscard]] std::vector<DesignSection> shownSections() const;
    [[nodiscard]] bool isBlocking(DesignSection section) const;

private:
    std::map<DesignSection, SectionSlot*> slots_;
    std::map<DesignSection, std::unique_ptr<NoInputFilter>> filters_;
    std::map<DesignSection, bool> blocked_;
};

/// A slot's update function for the record `pick` takes from the snapshot: it keeps the last record
/// and calls `redraw` only for a different one.
template <typename Record, typename Pick>
std::function<bool(const DesignSnapshot&)> recordUpdate(SectionSlot& slot, Pick pick,
                                                        std::function<void(const Record&)> redraw) {
    auto last = std::make_shared<std::optional<Record>>();
    return [&slot, pick, redraw = std::move(redraw), last](const DesignSnapshot& s) {
        const Record& record = pick(s);
        if (*last && **last == record) {
            return false;
        }
        *last = record;
        slot.countRedraw();
        if (redraw) {
            redraw(record);
        }
        return true;
    };
}

} // namespace pelto
