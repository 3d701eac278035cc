#pragma once

// The type settings overlay of the text section: "Basics" (alignment, resizing, decoration, case, list
// style, paragraph spacing and indent, truncation, maximum lines) and "Details" (OpenType features).
// Character settings go to the selected characters while a text is edited with a range selected,
// otherwise to whole layers, which then leave their shared text style; paragraph settings always go to
// whole layers. Each change is one named undo step; the number fields change live while scrubbed and
// commit when the gesture ends. Typing a paragraph spacing removes the layers' paragraph-spacing token
// binding in the same step, so the binding cannot put the old value back.

#include "core/model/TextData.h"
#include "core/model/TextStyle.h"
#include "ui/controls/NumberEdit.h"
#include "ui/controls/SegmentedControl.h"
#include "ui/inspector/DesignSnapshot.h"

#include <QWidget>

#include <array>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace pelto {

class Editor;
class NumberField;
class OverlayManager;
class OverlayTabs;
class SmallCheckbox;
template <typename T> class MenuField;
namespace MenuPanel {
class Session;
}

class TypeDetails final : public QWidget {
public:
    enum class Tab { basics, details };

    /// The features the Details tab lists, as (tag, title).
    static const std::array<std::pair<const char*, const char*>, 15> features;
    /// The tags that count as on when a style says nothing of them.
    [[nodiscard]] static const std::set<std::string>& defaultOn();
    [[nodiscard]] static const std::vector<MenuOption<TextCase>>& caseOptions();

    TypeDetails(Editor& editor, MenuPanel::Session& menus, OverlayManager& overlays, DesignSnapshot::Text s,
                QWidget* parent = nullptr);
    ~TypeDetails() override;

    void setRecord(const DesignSnapshot::Text& s);
    [[nodiscard]] Tab tab() const { return tab_; }
    void setTab(Tab tab);

    // ---- Edits

    static void setDecoration(Editor& editor, TextDecoration value);
    static void setCase(Editor& editor, TextCase value);
    static void setList(Editor& editor, ListType value);
    static void editParagraphSpacing(Editor& editor, const NumberEdit& edit);
    static void editParagraphIndent(Editor& editor, const NumberEdit& edit);
    static void setTruncate(Editor& editor, bool value);
    static void editMaxLines(Editor& editor, const NumberEdit& edit);
    static void setFeature(Editor& editor, const std::string& tag, bool on);
    /// Whether a feature shows on for a style's feature map.
    [[nodiscard]] static bool featureOn(const std::map<std::string, bool>& stored, const std::string& tag);

    // ---- Parts, for tests

    [[nodiscard]] OverlayTabs& tabs() const { return *tabs_; }
    [[nodiscard]] QWidget& basicsPage() const { return *basics_; }
    [[nodiscard]] QWidget& detailsPage() const { return *details_; }
    [[nodiscard]] SegmentedIcons<TextAlignH>& alignment() const { return *align_; }
    [[nodiscard]] SegmentedIcons<TextAutoResize>& resizing() const { return *resize_; }
    [[nodiscard]] MenuField<TextCase>& caseField() const { return *case_; }
    [[nodiscard]] NumberField& paragraphSpacing() const { return *spacing_; }
    [[nodiscard]] NumberField& paragraphIndent() const { return *indent_; }
    [[nodiscard]] NumberField& maxLines() const { return *maxLines_; }
    [[nodiscard]] SmallCheckbox& feature(std::size_t index) const { return *checks_.at(index); }

private:
    void refresh();

    Editor& editor_;
    MenuPanel::Session& menus_;
    OverlayManager& overlays_;
    DesignSnapshot::Text s_;
    Tab tab_ = Tab::basics;
    OverlayTabs* tabs_;
    QWidget* basics_;
    QWidget* details_;
    SegmentedIcons<TextAlignH>* align_;
    SegmentedIcons<TextAutoResize>* resize_;
    SegmentedIcons<TextDecoration>* decoration_;
    MenuField<TextCase>* case_;
    SegmentedIcons<ListType>* list_;
    NumberField* spacing_;
    NumberField* indent_;
    SegmentedIcons<bool>* truncate_;
    NumberField* maxLines_;
    std::vector<SmallCheckbox*> checks_;
};

} // namespace pelto
