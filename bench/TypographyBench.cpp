// The typography and style costs a person feels: the text section's refresh with 1,000 text layers
// with runs selected, and one live size-scrub step written to all of them (a frame at 60 fps leaves
// 16.7 ms); the styles overlay opening on 2,000 styles in 200 folders, and one search keystroke; one
// scrub step of a style that 10,000 layers follow.
//
//     build/release/bench/bench_typography

#include "core/document/styles/Styles.h"
#include "core/document/tree/Document.h"
#include "editor/Editor.h"
#include "editor/EditorClock.h"
#include "ui/controls/MenuPanel.h"
#include "ui/controls/OverlayManager.h"
#include "ui/inspector/DesignSnapshot.h"
#include "ui/inspector/StyleProperties.h"
#include "ui/inspector/StylesOverlay.h"
#include "ui/inspector/TextSection.h"

#include "OffscreenBenchMain.h"

#include <benchmark/benchmark.h>

namespace {

using namespace pelto;

/// `count` text layers of three runs each, in frames of 1,000.
Document textsOf(int count, std::vector<NodeID>& ids) {
    Document doc;
    const NodeID page = doc.pages().front();
    NodeID frame;
    for (int i = 0; i < count; ++i) {
        if (i % 1000 == 0) {
            frame = doc.create(NodeKind::frame, std::string("Board"), page);
        }
        ids.push_back(doc.create(NodeKind::text, std::string("Text"), frame, std::nullopt, [i](Node& n) {
            TextStyle bold;
            bold.fontStyle = "Bold";
            TextStyle big;
            big.fontSize = 24;
            TextData t(u"Heading and body text " + std::u16string(1, char16_t(u'a' + i % 26)), TextStyle{});
            t.runs = {TextRun(7, bold), TextRun(8, big), TextRun(8, TextStyle{})};
            n.text = Cow<TextData>(std::move(t));
            n.setX(i % 40 * 20);
        }));
    }
    return doc;
}

void TextSectionRefresh1000(benchmark::State& state) {
    std::vector<NodeID> ids;
    auto clock = std::make_shared<FakeClock>();
    Editor editor(textsOf(1000, ids), clock);
    editor.select(ids);
    MenuPanel::Session menus(clock);
    OverlayManager overlays(clock);
    TextSection section(editor, menus, overlays);
    section.resize(240, 300);
    section.show();
    double size = 12;
    for (auto _ : state) {
        state.PauseTiming();
        size = size > 40 ? 12 : size + 1;
        editor.update("Size", std::vector<NodeID>{ids[0]}, [size](Node& n) { n.text->write().style.fontSize = size; });
        state.ResumeTiming();
        const DesignSnapshot s = DesignSnapshot::make(editor);
        section.setRecord(s.text);
    }
}
BENCHMARK(TextSectionRefresh1000)->Unit(benchmark::kMillisecond);

void LiveSizeStep1000Texts(benchmark::State& state) {
    std::vector<NodeID> ids;
    auto clock = std::make_shared<FakeClock>();
    Editor editor(textsOf(1000, ids), clock);
    editor.select(ids);
    double size = 12;
    for (auto _ : state) {
        size = size > 40 ? 12 : size + 0.5;
        TextSection::editSize(editor, NumberEdit::to(NumberEdit::Phase::live, size));
    }
    TextSection::editSize(editor, NumberEdit::to(NumberEdit::Phase::commit, size));
}
BENCHMARK(LiveSizeStep1000Texts)->Unit(benchmark::kMillisecond);

Document stylesOf(int count, int folders) {
    Document doc;
    for (int i = 0; i < count; ++i) {
        Style s(makeUID("S"), StyleKind::paint, "Folder " + std::to_string(i % folders) + "/Colour " + std::to_string(i));
        s.paints = {Paint::solid(RGBA{double(i % 255) / 255, 0.4, 0.6, 1}, 1)};
        addStyle(doc, std::move(s));
    }
    return doc;
}

void StylesOverlayOpen2000(benchmark::State& state) {
    auto clock = std::make_shared<FakeClock>();
    Editor editor(stylesOf(2000, 200), clock);
    MenuPanel::Session menus(clock);
    OverlayManager overlays(clock);
    for (auto _ : state) {
        StylesOverlay overlay(editor, menus, overlays, {.slot = StyleSlot::fill});
        overlay.resize(240, 500);
        benchmark::DoNotOptimize(overlay.rows().size());
    }
}
BENCHMARK(StylesOverlayOpen2000)->Unit(benchmark::kMillisecond);

void StylesSearchKeystroke2000(benchmark::State& state) {
    auto clock = std::make_shared<FakeClock>();
    Editor editor(stylesOf(2000, 200), clock);
    MenuPanel::Session menus(clock);
    OverlayManager overlays(clock);
    StylesOverlay overlay(editor, menus, overlays, {.slot = StyleSlot::fill});
    overlay.resize(240, 500);
    int i = 0;
    for (auto _ : state) {
        overlay.setQuery(++i % 2 ? QStringLiteral("folder 1") : QStringLiteral("folder 1 colour 1"));
    }
}
BENCHMARK(StylesSearchKeystroke2000)->Unit(benchmark::kMillisecond);

void StyleScrubStep10000Layers(benchmark::State& state) {
    Document doc;
    const NodeID page = doc.pages().front();
    Style s(makeUID("S"), StyleKind::effect, "Shadow");
    StyleProperties::addEffect(s);
    const std::string id = addStyle(doc, s);
    NodeID frame;
    for (int i = 0; i < 10000; ++i) {
        if (i % 1000 == 0) {
            frame = doc.create(NodeKind::frame, std::string("Board"), page);
        }
        const NodeID layer = doc.create(NodeKind::rectangle, std::string("Card"), frame);
        applyStyle(doc, id, layer, StyleSlot::effect);
    }
    auto clock = std::make_shared<FakeClock>();
    Editor editor(std::move(doc), clock);
    const StyleAccess access = StyleEditor::access(editor, id);
    double radius = 4;
    for (auto _ : state) {
        radius = radius > 40 ? 4 : radius + 1;
        access.set(NumberEdit::Phase::live, [radius](Style& st) {
            StyleProperties::editEffect(st, 0, 2, NumberEdit::to(NumberEdit::Phase::live, radius));
        });
    }
    access.set(NumberEdit::Phase::commit, [](Style&) {});
}
BENCHMARK(StyleScrubStep10000Layers)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return pelto::bench::runOffscreen(argc, argv);
}
