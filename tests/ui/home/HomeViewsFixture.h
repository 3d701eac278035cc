#pragma once

// A Home world for the views: sample design files and a thumbnail cache whose renders wait until the
// test runs them.

#include "HomeFixture.h"

#include "core/document/file/DocumentFile.h"
#include "ui/home/HomeFiles.h"
#include "ui/home/HomeSnapshot.h"
#include "ui/home/HomeThumbnails.h"

#include <QCoreApplication>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

namespace pelto::test {

class HomeViews : public HomeFixture {
protected:
    HomeItem itemAt(const std::filesystem::path& p) { return HomeFiles::item(p, std::nullopt, true).value(); }
    void writeSample(const std::filesystem::path& p, int n) {
        const auto data = DocumentFile::containerData(HomeSnapshot::sample(n, p.stem().string()));
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    }
    std::unique_ptr<HomeThumbnails> thumbnails;
    std::deque<std::function<void()>> renders;
    void makeThumbnails() {
        thumbnails = std::make_unique<HomeThumbnails>(
            root / "thumbs", std::size_t{64} << 20,
            [this](std::function<void()> job) { renders.push_back(std::move(job)); });
    }
    void runRenders() {
        while (!renders.empty()) {
            auto job = std::move(renders.front());
            renders.pop_front();
            job();
        }
        QCoreApplication::processEvents();
    }
};

} // namespace pelto::test
