#pragma once

// The sections of the document's brief, shown with nothing selected while the current page is the
// briefing page, and nothing (no room taken) on any other page: the goal, audience and success texts,
// the feel sliders, the musts and must-nots, and the moodboards of the page as its references.
//
// Every change goes through `Editor::editBriefing`. A text is written live while the person types
// and committed as one step when the editing ends (Esc drops the live writes); a feel slider is live
// while dragged and one step at release; a list row is one step per added, changed or removed item.
// The sections follow the editor themselves (undo, redo, peers' and agents' changes): a field keeps
// what is typed in it as long as the document agrees with it, so nothing is rebuilt under the caret.

#include "core/model/Briefing.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QLabel;

namespace pelto {

class Editor;
class InspectorSection;
class PoleSlider;
class SectionSlot;
class TextArea;
class TextInput;
template <typename V> class Derived;

class BriefingSections final : public QWidget {
public:
    /// What the sections show, read from the editor.
    struct Record {
        /// The current page is the briefing page.
        bool shown = false;
        Briefing brief;
        /// The reference lines of the page's moodboards.
        std::vector<std::string> sources;
        [[nodiscard]] static Record make(const Editor& editor);
        bool operator==(const Record&) const = default;
    };
    enum class Text { goal, audience, success };
    enum class List { musts, mustNots };

    explicit BriefingSections(Editor& editor, QWidget* parent = nullptr);
    ~BriefingSections() override;
    /// Installs the sections in `slot` (owned by it).
    static BriefingSections& install(SectionSlot& slot, Editor& editor);

    [[nodiscard]] const Record& record() const;
    [[nodiscard]] TextArea& textField(Text text) const { return *texts_[static_cast<int>(text)].area; }
    [[nodiscard]] std::size_t feelCount() const { return feel_.size(); }
    [[nodiscard]] PoleSlider& feelSlider(std::size_t index) const { return *feel_.at(index); }
    [[nodiscard]] InspectorSection& listSection(List list) const {
        return *lists_[static_cast<int>(list)].section;
    }
    /// The rows of a list in order, the row being added last.
    [[nodiscard]] std::vector<TextInput*> listRows(List list) const;
    /// The remove button of row `index` of a list.
    [[nodiscard]] QWidget* removeButton(List list, std::size_t index) const;
    [[nodiscard]] std::vector<QLabel*> referenceLabels() const;

private:
    struct TextBinding {
        TextArea* area = nullptr;
        std::string Briefing::*field = nullptr;
        const char* step = "";
        /// Live writes of this field wait for their commit.
        bool live = false;
    };
    struct ListBinding {
        InspectorSection* section = nullptr;
        QPointer<QWidget> rows;
        std::vector<std::string> Briefing::*field = nullptr;
        const char* noun = "";
        std::vector<TextInput*> inputs;
        std::vector<QWidget*> removers;
        bool adding = false;
    };

    void show(const Record& record);
    void showTexts(const Briefing& brief);
    void showFeel(const Briefing& brief);
    void showList(ListBinding& list, bool force);
    void showReferences(const std::vector<std::string>& sources);
    QWidget* buildListRows(ListBinding& list);

    void typed(TextBinding& binding, const QString& text);
    void endTyping(TextBinding& binding);
    void cancelTyping(TextBinding& binding);
    void slide(std::size_t index, double value, bool ended);
    void commitRow(ListBinding& list, std::size_t index, const QString& text);
    void removeRow(ListBinding& list, std::size_t index);
    void startAdding(ListBinding& list);

    Editor& editor_;
    std::unique_ptr<Derived<Record>> record_;
    std::array<TextBinding, 3> texts_;
    QWidget* feelBox_ = nullptr;
    std::vector<PoleSlider*> feel_;
    std::vector<std::pair<std::string, std::string>> feelWords_;
    bool feelLive_ = false;
    std::array<ListBinding, 2> lists_;
    InspectorSection* references_ = nullptr;
    QWidget* referenceBox_ = nullptr;
    std::vector<QLabel*> referenceLabels_;
};

} // namespace pelto
