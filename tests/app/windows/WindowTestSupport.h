#pragma once

// Stand-ins for the window tests: a tile renderer that draws nothing, an executor that drops its
// jobs (no tile is ever drawn, so nothing runs on other threads), and a tab that records what the
// host asks of it.

#include "app/canvas/TileRenderer.h"
#include "app/windows/TabController.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pelto::windowtest {

class NullRenderer final : public TileRenderer {
public:
    std::shared_ptr<TileSurface> renderTile(const TileScene&, const Rect&, double) override {
        return nullptr;
    }
    std::vector<std::shared_ptr<TileSurface>>
    renderGPU(const TileScene&, std::span<const Rect> rects, double,
              std::span<const std::optional<PreviousTile>>) override {
        return std::vector<std::shared_ptr<TileSurface>>(rects.size());
    }
};

class DroppingExecutor final : public TileExecutor {
public:
    void post(Lane, std::function<void()>) override {}
    void parallelFor(std::size_t count, const std::function<void(std::size_t)>& body) override {
        for (std::size_t i = 0; i < count; ++i) {
            body(i);
        }
    }
};

/// What fake tabs were asked, in order ("confirm B", "closed A", …).
using Journal = std::vector<std::string>;

class FakeTab final : public TabController {
public:
    FakeTab(std::string name, Journal& journal)
        : name_(std::move(name)), journal_(journal), root_(new QWidget) {}
    ~FakeTab() override { delete root_; }

    QWidget* rootWidget() override { return root_; }
    QWidget* focusTarget() override { return root_; }
    std::string title() const override { return name_; }
    bool showsUnsavedMark() const override { return edited; }
    bool hasUnsavedChanges() const override { return edited; }
    bool confirmClose() override {
        journal_.push_back("confirm " + name_);
        return answer;
    }
    void detach() override { journal_.push_back("detach " + name_); }
    void didClose() override { journal_.push_back("closed " + name_); }

    bool edited = false;
    bool answer = true;

private:
    std::string name_;
    Journal& journal_;
    QWidget* root_;
};

} // namespace pelto::windowtest
