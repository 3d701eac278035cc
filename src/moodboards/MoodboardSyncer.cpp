#include "moodboards/MoodboardSyncer.h"

#include "core/document/moodboard/MoodboardOperations.h"
#include "core/document/moodboard/MoodboardPlan.h"
#include "core/document/tree/Document.h"
#include "core/document/tree/ImageAsset.h"
#include "core/model/MoodboardLook.h"
#include "core/model/Node.h"
#include "core/model/Paint.h"
#include "editor/DocumentMeta.h"
#include "editor/Editor.h"
#include "moodboards/MoodboardColorReader.h"
#include "moodboards/MoodboardFolder.h"
#include "moodboards/MoodboardIconCache.h"
#include "moodboards/MoodboardItems.h"
#include "moodboards/MoodboardLocalAccess.h"
#include "moodboards/MoodboardPhotos.h"
#include "moodboards/MoodboardWebFetcher.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileSystemWatcher>
#include <QString>
#include <QThreadPool>

#include <algorithm>
#include <filesystem>
#include <utility>

#include <sys/stat.h>

namespace pelto {

namespace {

const std::string syncName = "Sync moodboard";

std::optional<MoodboardSource> sourceOf(const Document& doc, NodeID frame) {
    const std::optional<Node> node = doc.node(frame);
    if (!node || !node->moodboard)
        return std::nullopt;
    return **node->moodboard;
}

MoodboardStatus loading(std::int64_t done, std::int64_t total) {
    return MoodboardStatus{done, total, std::nullopt};
}

MoodboardStatus failed(std::string_view text) {
    return MoodboardStatus{0, 0, std::string(text)};
}

/// The file name of a folder's or an album's picture, as the person sees it in the folder.
std::string pictureName(const MoodboardRemoteItem& item) {
    if (const std::optional<std::string> path = MoodboardFolder::pathOfFileURL(item.imageURL))
        return std::filesystem::path(*path).filename().string();
    if (const std::optional<std::string> asset = MoodboardPhotos::asset(item.imageURL))
        return std::filesystem::path(*asset).filename().string();
    return item.title;
}

/// What a run says of the pictures of its folder it could not read, each named once.
std::string unreadPictures(const std::vector<std::string>& names) {
    if (names.size() == 1)
        return "Couldn't read the picture \u201C" + names.front() + "\u201D";
    std::string list;
    for (const std::string& name : names)
        list += (list.empty() ? "" : ", ") + name;
    return "Couldn't read " + std::to_string(names.size()) + " pictures: " + list;
}

} // namespace

struct MoodboardSyncer::Run {
    NodeID frame;
    std::int64_t token = 0;
    std::optional<std::int64_t> step;
    MoodboardBoard board;
    std::vector<MoodboardRemoteItem> adds;
    std::map<std::string, std::size_t> position;
    std::size_t next = 0;
    std::size_t failures = 0;
    /// The adds, by index, that are pictures of a folder or album that could not be read.
    std::vector<std::size_t> unreadAt;
    std::vector<std::optional<MoodboardBytes>> batch;
    std::vector<std::optional<MoodboardColors>> colors;
    std::size_t outstanding = 0;
};

MoodboardSyncer::MoodboardSyncer(Editor& editor, std::shared_ptr<MoodboardFetching> fetcher)
    : editor_(&editor), fetcher_(std::move(fetcher)), picturesFolder_(MoodboardPhotos::picturesFolder()) {
    editor.setMoodboards(this);
    connect(&editor, &Editor::documentChanged, this, &MoodboardSyncer::documentChanged);
}

MoodboardSyncer::~MoodboardSyncer() {
    if (editor_ && editor_->moodboards() == this)
        editor_->setMoodboards(nullptr);
}

void MoodboardSyncer::setFetcher(std::shared_ptr<MoodboardFetching> fetcher) {
    fetcher_ = std::move(fetcher);
}

std::optional<MoodboardStatus> MoodboardSyncer::status(NodeID frame) const {
    const auto it = statuses_.find(frame);
    if (it == statuses_.end())
        return std::nullopt;
    return it->second;
}

std::optional<std::vector<std::uint8_t>> MoodboardSyncer::icon(MoodboardService service) const {
    const auto it = icons_.find(service);
    if (it == icons_.end())
        return std::nullopt;
    return it->second;
}

void MoodboardSyncer::requestIcon(MoodboardService service) {
    if (!isWeb(service) || !iconRequests_.insert(service).second)
        return;
    // Only icons of the real web services are kept on disk: a fake board's icon never replaces them.
    std::shared_ptr<const MoodboardIconCache> cache =
        dynamic_cast<const MoodboardWebFetcher*>(fetcher_.get()) != nullptr ? iconCache_ : nullptr;
    if (cache) {
        if (std::optional<MoodboardIconCache::Cached> cached =
                cache->read(service, QDateTime::currentSecsSinceEpoch())) {
            const bool fresh = cached->fresh;
            QMetaObject::invokeMethod(
                this,
                [this, service, data = std::move(cached->data)]() mutable {
                    setIcon(service, std::move(data));
                },
                Qt::QueuedConnection);
            if (fresh)
                return;
        }
    }
    fetcher_->favicon(service, this, [this, service, cache](MoodboardResult<MoodboardBytes> result) {
        auto* data = std::get_if<MoodboardBytes>(&result);
        if (!data || data->empty())
            return;
        if (cache)
            (void)cache->write(service, *data);
        setIcon(service, std::move(*data));
    });
}

void MoodboardSyncer::setIcon(MoodboardService service, MoodboardBytes data) {
    const auto it = icons_.find(service);
    if (it != icons_.end() && it->second == data)
        return;
    icons_[service] = std::move(data);
    if (editor_)
        Q_EMIT editor_->overlayChanged();
}

void MoodboardSyncer::set(NodeID frame, std::optional<MoodboardStatus> status) {
    const auto it = statuses_.find(frame);
    if (!status) {
        if (it == statuses_.end())
            return;
        statuses_.erase(it);
    } else {
        if (it != statuses_.end() && it->second == *status)
            return;
        statuses_[frame] = std::move(*status);
    }
    Q_EMIT statusesChanged();
    if (editor_)
        Q_EMIT editor_->overlayChanged();
}

void MoodboardSyncer::sync(NodeID frame, std::optional<std::int64_t> joining) {
    if (!editor_)
        return;
    const std::optional<MoodboardSource> source = sourceOf(editor_->document(), frame);
    if (!source)
        return;
    if (isLocal(source->link.service) && !editor_->canEdit())
        return;
    if (tasks_.contains(frame)) {
        again_.insert(frame);
        return;
    }
    start(frame, joining);
}

void MoodboardSyncer::syncAll() {
    if (!editor_)
        return;
    for (const NodeID frame : moodboardFrames(editor_->document()))
        sync(frame);
}

void MoodboardSyncer::start(NodeID frame, std::optional<std::int64_t> step) {
    set(frame, loading(0, 0));
    if (const std::optional<MoodboardSource> source = sourceOf(editor_->document(), frame))
        requestIcon(source->link.service);
    auto run = std::make_shared<Run>();
    run->frame = frame;
    run->token = ++nextToken_;
    run->step = step;
    tasks_[frame] = run;
    editor_->clock().schedule(0, this, [this, run] {
        if (current(*run))
            begin(run);
    });
}

bool MoodboardSyncer::current(const Run& run) const {
    const auto it = tasks_.find(run.frame);
    return it != tasks_.end() && it->second->token == run.token;
}

void MoodboardSyncer::end(const RunPtr& run) {
    if (!current(*run))
        return;
    tasks_.erase(run->frame);
    const bool rerun = again_.erase(run->frame) > 0;
    if (rerun)
        sync(run->frame);
    if (tasks_.empty())
        Q_EMIT idle();
}

void MoodboardSyncer::cancel(NodeID frame) {
    const bool running = tasks_.erase(frame) > 0;
    again_.erase(frame);
    unwatch(frame);
    set(frame, std::nullopt);
    if (running && tasks_.empty())
        Q_EMIT idle();
}

bool MoodboardSyncer::stillThere(const RunPtr& run) {
    if (!current(*run))
        return false;
    if (!editor_ || !sourceOf(editor_->document(), run->frame)) {
        set(run->frame, std::nullopt);
        end(run);
        return false;
    }
    return true;
}

void MoodboardSyncer::whenQuiet(const RunPtr& run, std::function<void()> then) {
    if (editor_ && editor_->isEditing() && current(*run)) {
        editor_->clock().schedule(waitStep, this, [this, run, then = std::move(then)]() mutable {
            whenQuiet(run, std::move(then));
        });
        return;
    }
    then();
}

void MoodboardSyncer::begin(const RunPtr& run) {
    if (!stillThere(run))
        return;
    const MoodboardSource source = *sourceOf(editor_->document(), run->frame);
    if (source.lookVersion >= MoodboardLook::version) {
        fetch(run);
        return;
    }
    // An old frame takes the current look before the fetch, so it has it even when the fetch fails.
    whenQuiet(run, [this, run] {
        if (!editor_)
            return;
        if (sourceOf(editor_->document(), run->frame)) {
            run->step = editor_->performAutomatic(syncName, run->step, [frame = run->frame](Document& doc) {
                doc.mutate(frame, [](Node& n) {
                    if (n.corners == CornerRadii::zero())
                        n.corners = CornerRadii::all(MoodboardLook::cornerRadius);
                    n.moodboard->write().lookVersion = MoodboardLook::version;
                });
            });
        }
        if (stillThere(run))
            fetch(run);
    });
}

void MoodboardSyncer::fetch(const RunPtr& run) {
    const MoodboardLink link = sourceOf(editor_->document(), run->frame)->link;
    if (access_ && !access_->allowed(link)) {
        // Linked by someone else: the frame keeps its images and waits to be linked here.
        unwatch(run->frame);
        set(run->frame,
            failed(message(link.service == MoodboardService::photos ? MoodboardError::photosNoAccess
                                                                    : MoodboardError::folderNoAccess)));
        end(run);
        return;
    }
    std::shared_ptr<MoodboardFetching> fetcher = fetcher_;
    fetcher->board(link, this, [this, run](MoodboardResult<MoodboardBoard> result) {
        if (current(*run))
            fetched(run, std::move(result));
    });
}

void MoodboardSyncer::fetched(const RunPtr& run, MoodboardResult<MoodboardBoard> result) {
    if (const MoodboardError* error = std::get_if<MoodboardError>(&result)) {
        if (editor_) {
            if (const std::optional<MoodboardSource> source = sourceOf(editor_->document(), run->frame);
                source && isLocal(source->link.service)) {
                unwatch(run->frame);
                if (source->link.service == MoodboardService::photos &&
                    *error == MoodboardError::albumMissing) {
                    watch(run->frame, picturesFolder_);
                    if (const auto it = watchers_.find(run->frame); it != watchers_.end())
                        it->second.waiting = true;
                }
            }
        }
        set(run->frame, failed(message(*error)));
        end(run);
        return;
    }
    if (!stillThere(run))
        return;
    run->board = std::move(std::get<MoodboardBoard>(result));
    // A linked folder found again elsewhere stays linked at its new place.
    if (access_ && isLocal(run->board.link.service))
        access_->allow(run->board.link);
    if (run->board.link.service == MoodboardService::folder) {
        watch(run->frame, run->board.link.board);
    } else if (run->board.link.service == MoodboardService::photos) {
        if (const std::optional<std::string> folder = albumFolder(run->board.link))
            watch(run->frame, *folder);
        else
            unwatch(run->frame);
    }
    whenQuiet(run, [this, run] { plan(run); });
}

void MoodboardSyncer::plan(const RunPtr& run) {
    if (!stillThere(run))
        return;
    const Document& doc = editor_->document();
    const MoodboardSource source = *sourceOf(doc, run->frame);
    const MoodboardBoard& board = run->board;

    std::vector<std::string> order;
    order.reserve(board.items.size());
    std::map<std::string, const MoodboardRemoteItem*> byID;
    for (const MoodboardRemoteItem& item : board.items) {
        order.push_back(item.id);
        if (byID.emplace(item.id, &item).second)
            run->position.emplace(item.id, run->position.size());
    }
    const std::map<std::string, NodeID> present = moodboardItems(doc, run->frame);
    const std::set<std::string> seen(source.seen.begin(), source.seen.end());
    const MoodboardPlan plan = MoodboardPlan::make(
        order, board.complete ? MoodboardPlan::Listing::complete : MoodboardPlan::Listing::partial, present,
        seen);

    std::vector<std::pair<NodeID, std::string>> relinks;
    std::set<std::string> relinked;
    for (const MoodboardRemoteItem& item : board.items) {
        const auto it = present.find(item.id);
        if (it == present.end() || !relinked.insert(item.id).second)
            continue;
        const std::optional<Node> layer = doc.node(it->second);
        if (layer && layer->moodboardItem && layer->moodboardItem->link != item.link)
            relinks.emplace_back(it->second, item.link);
    }
    MoodboardLink link = board.link;
    if (link.service == MoodboardService::photos && link.cloudID && source.link.cloudID &&
        *link.cloudID == *source.link.cloudID)
        link = source.link;

    if (board.title != source.title || !(link == source.link) || !plan.remove.empty() || !relinks.empty() ||
        order != source.boardOrder) {
        const std::string placeholder = placeholderName(board.link.service);
        run->step = editor_->performAutomatic(syncName, run->step, [&](Document& d) {
            for (const auto& [layer, itemLink] : relinks) {
                d.mutate(layer, [&](Node& n) {
                    if (n.moodboardItem)
                        n.moodboardItem->link = itemLink;
                });
            }
            d.mutate(run->frame, [&](Node& n) {
                MoodboardSource& s = n.moodboard->write();
                const std::string previous = s.title;
                s.title = board.title;
                s.link = link;
                s.boardOrder = order;
                if (n.name == placeholder || (!previous.empty() && n.name == previous))
                    n.name = board.title;
            });
            for (const NodeID layer : plan.remove)
                d.remove(layer);
        });
    }

    for (const std::string& id : plan.add)
        run->adds.push_back(*byID.at(id));
    if (run->adds.empty()) {
        set(run->frame, std::nullopt);
        finishWithColors(run);
        return;
    }
    set(run->frame, loading(0, static_cast<std::int64_t>(run->adds.size())));
    download(run);
}

void MoodboardSyncer::download(const RunPtr& run) {
    const std::size_t count = std::min(batchSize, run->adds.size() - run->next);
    run->batch.assign(count, std::nullopt);
    run->outstanding = count;
    std::shared_ptr<MoodboardFetching> fetcher = fetcher_;
    for (std::size_t i = 0; i < count; ++i) {
        const MoodboardRemoteItem& item = run->adds[run->next + i];
        fetcher->image(item.imageURL, run->board.link, this,
                       [this, run, i](MoodboardResult<MoodboardBytes> result) {
                           if (!current(*run))
                               return;
                           if (auto* data = std::get_if<MoodboardBytes>(&result))
                               run->batch[i] = std::move(*data);
                           else if (isLocal(run->board.link.service))
                               run->unreadAt.push_back(run->next + i);
                           if (--run->outstanding == 0)
                               readBatchColors(run);
                       });
    }
}

void MoodboardSyncer::readBatchColors(const RunPtr& run) {
    auto batch = std::make_shared<std::vector<std::optional<MoodboardBytes>>>(std::move(run->batch));
    QPointer<MoodboardSyncer> self(this);
    MoodboardColorReader::readAll(
        batch->size(),
        [batch](std::size_t i) {
            return (*batch)[i] ? std::span<const std::uint8_t>(*(*batch)[i])
                               : std::span<const std::uint8_t>();
        },
        [self, run, batch](MoodboardColorReader::Results read) {
            auto colors = std::make_shared<MoodboardColorReader::Results>(std::move(read));
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, run, batch, colors] {
                    if (!self || !self->current(*run))
                        return;
                    run->batch = std::move(*batch);
                    run->colors = std::move(*colors);
                    MoodboardSyncer* syncer = self.data();
                    syncer->whenQuiet(run, [syncer, run] { syncer->place(run); });
                },
                Qt::QueuedConnection);
        });
}

void MoodboardSyncer::place(const RunPtr& run) {
    if (!stillThere(run))
        return;
    const std::size_t count = run->batch.size();
    std::size_t added = 0;
    if (editor_->canEdit()) {
        run->step = editor_->performAutomatic(syncName, run->step, [&](Document& doc) {
            for (std::size_t i = 0; i < count; ++i) {
                if (!run->batch[i])
                    continue;
                const MoodboardRemoteItem& item = run->adds[run->next + i];
                const std::size_t rank = run->position.at(item.id);
                // After the last child that stands earlier on the board, wherever the user put it.
                std::int64_t index = 0;
                const std::optional<Node> frame = doc.node(run->frame);
                const std::vector<NodeID>& children = *frame->children;
                for (std::size_t c = 0; c < children.size(); ++c) {
                    const std::optional<Node> child = doc.node(children[c]);
                    if (!child || !child->moodboardItem)
                        continue;
                    const auto it = run->position.find(child->moodboardItem->id);
                    if (it != run->position.end() && it->second < rank)
                        index = static_cast<std::int64_t>(c) + 1;
                }
                const std::optional<MoodboardColors> colors =
                    i < run->colors.size() ? run->colors[i] : std::nullopt;
                if (addMoodboardItem(item, *run->batch[i], colors, run->frame, index, doc))
                    ++added;
            }
            if (added > 0 && (*doc.node(run->frame)->moodboard)->order == MoodboardOrder::color)
                reorderMoodboard(doc, run->frame);
        });
    } else {
        run->step.reset();
    }
    run->failures += count - added;
    run->next += count;
    run->batch.clear();
    run->colors.clear();
    const auto total = static_cast<std::int64_t>(run->adds.size());
    set(run->frame, loading(static_cast<std::int64_t>(run->next), total));
    if (run->next < run->adds.size()) {
        download(run);
        return;
    }
    // A picture of a folder that cannot be read (cut short, damaged, of a size past the codec's) is
    // passed over and named; the rest of the board is placed and the folder stays watched, so that
    // one bad file never reads as the whole board failing.
    std::sort(run->unreadAt.begin(), run->unreadAt.end());
    std::vector<std::string> unread;
    for (const std::size_t at : run->unreadAt)
        unread.push_back(pictureName(run->adds[at]));
    if (!unread.empty())
        set(run->frame, failed(unreadPictures(unread)));
    else if (run->failures >= 1 && run->failures == run->adds.size())
        set(run->frame, failed(message(MoodboardError::unreadable)));
    else
        set(run->frame, std::nullopt);
    finishWithColors(run);
}

void MoodboardSyncer::finishWithColors(const RunPtr& run) {
    readFrameColors(
        run->frame, [this, run] { return current(*run); }, [this, run] { end(run); });
}

void MoodboardSyncer::readColors(NodeID frame) {
    if (!editor_ || readingColors_.contains(frame) || tasks_.contains(frame))
        return;
    editor_->clock().schedule(0, this, [this, frame] {
        readFrameColors(
            frame, [] { return true; }, [] {});
    });
}

void MoodboardSyncer::readFrameColors(NodeID frame, std::function<bool()> alive, std::function<void()> then) {
    if (!editor_ || readingColors_.contains(frame)) {
        then();
        return;
    }
    struct Job {
        NodeID layer;
        ImageAssetPtr image;
    };
    std::vector<Job> jobs;
    const Document& doc = editor_->document();
    if (const std::optional<Node> node = doc.node(frame)) {
        for (const NodeID child : *node->children) {
            const std::optional<Node> layer = doc.node(child);
            if (!layer || unreadable_.contains(child) || !layer->moodboardItem ||
                layer->moodboardItem->colors)
                continue;
            // Only the first picture paint of a layer counts.
            const std::vector<Paint>& fills = *layer->fills;
            const auto paint = std::find_if(fills.begin(), fills.end(),
                                            [](const Paint& p) { return p.kind == PaintKind::image; });
            if (paint == fills.end() || !paint->imageHash)
                continue;
            const auto image = doc.images()->find(*paint->imageHash);
            if (image != doc.images()->end() && image->second)
                jobs.push_back({child, image->second});
        }
    }
    if (jobs.empty()) {
        then();
        return;
    }
    readingColors_.insert(frame);
    Q_EMIT readingColorsChanged();
    auto work = std::make_shared<std::vector<Job>>(std::move(jobs));
    QPointer<MoodboardSyncer> self(this);
    // One slot per picture, filled by as many workers as the pool has.
    MoodboardColorReader::readAll(
        work->size(),
        [work](std::size_t i) { return std::span<const std::uint8_t>((*work)[i].image->data()); },
        [self, frame, work, alive = std::move(alive),
         then = std::move(then)](MoodboardColorReader::Results read) {
            auto results = std::make_shared<MoodboardColorReader::Results>(std::move(read));
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, frame, work, results, alive, then] {
                    if (!self)
                        return;
                    std::vector<std::pair<NodeID, MoodboardColors>> found;
                    for (std::size_t i = 0; i < work->size(); ++i) {
                        if ((*results)[i])
                            found.emplace_back((*work)[i].layer, *(*results)[i]);
                        else
                            self->unreadable_.insert((*work)[i].layer);
                    }
                    self->writeColors(frame, std::move(found), alive, then);
                },
                Qt::QueuedConnection);
        });
}

void MoodboardSyncer::writeColors(NodeID frame, std::vector<std::pair<NodeID, MoodboardColors>> found,
                                  std::function<bool()> alive, std::function<void()> then) {
    const auto done = [this, frame, then] {
        if (readingColors_.erase(frame) > 0)
            Q_EMIT readingColorsChanged();
        then();
    };
    if (found.empty() || !editor_ || !alive()) {
        done();
        return;
    }
    if (editor_->isEditing()) {
        editor_->clock().schedule(waitStep, this,
                                  [this, frame, found = std::move(found), alive, then]() mutable {
                                      writeColors(frame, std::move(found), alive, then);
                                  });
        return;
    }
    const std::optional<MoodboardSource> source = sourceOf(editor_->document(), frame);
    if (!source || !editor_->canEdit()) {
        done();
        return;
    }
    editor_->edit([&](Document& doc) {
        for (const auto& [layer, colors] : found) {
            const std::optional<Node> node = doc.node(layer);
            if (!node || node->parent != frame)
                continue;
            doc.mutate(layer, [&](Node& n) {
                if (n.moodboardItem)
                    n.moodboardItem->colors = colors;
            });
        }
        applyMoodboardFilter(doc, frame);
        if (source->order == MoodboardOrder::color)
            reorderMoodboard(doc, frame);
    });
    (void)editor_->commit("Read colors", false, std::nullopt, true);
    done();
}

std::optional<std::string> MoodboardSyncer::albumFolder(const MoodboardLink& link) const {
    return MoodboardPhotos::locate(link, picturesFolder_);
}

void MoodboardSyncer::watch(NodeID frame, const std::string& folder) {
    if (const auto it = watchers_.find(frame); it != watchers_.end() && it->second.path == folder)
        return;
    unwatch(frame);
    auto watcher = std::make_unique<QFileSystemWatcher>();
    const QString path = QString::fromStdString(folder);
    if (!watcher->addPath(path))
        return;
    // The parent sees the folder itself renamed, moved or deleted; any other change beside the folder
    // leaves the board as it is, so only a change that took the folder (or put another in its place)
    // counts there.
    const std::filesystem::path parent = std::filesystem::path(folder).parent_path();
    if (!parent.empty() && parent != std::filesystem::path(folder))
        (void)watcher->addPath(QString::fromStdString(parent.string()));
    const auto identity = [folder] {
        struct stat info {};
        return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode)
                   ? std::optional(std::pair(info.st_dev, info.st_ino))
                   : std::nullopt;
    };
    const auto watched = identity();
    const QString parentPath = QString::fromStdString(parent.string());
    connect(watcher.get(), &QFileSystemWatcher::directoryChanged, this,
            [this, frame, parentPath, identity, watched](const QString& changed) {
                if (changed == parentPath && identity() == watched)
                    return;
                localChanged(frame);
            });
    connect(watcher.get(), &QFileSystemWatcher::fileChanged, this, [this, frame] { localChanged(frame); });
    watchers_[frame] = FolderWatch{folder, std::move(watcher)};
}

void MoodboardSyncer::unwatch(NodeID frame) {
    watchers_.erase(frame);
    settle_.erase(frame);
}

void MoodboardSyncer::localChanged(NodeID frame) {
    if (!editor_)
        return;
    const std::optional<MoodboardSource> source = sourceOf(editor_->document(), frame);
    if (!source || !isLocal(source->link.service)) {
        unwatch(frame);
        return;
    }
    const bool album = source->link.service == MoodboardService::photos;
    const std::uint64_t ticket = ++nextTicket_;
    settle_[frame] = ticket;
    editor_->clock().schedule(settleDelay, this, [this, frame, album, ticket] {
        const auto it = settle_.find(frame);
        if (it == settle_.end() || it->second != ticket)
            return;
        if (album) {
            settle_.erase(it);
            sync(frame);
            return;
        }
        const std::uint64_t second = ++nextTicket_;
        it->second = second;
        sync(frame);
        editor_->clock().schedule(recheckDelay, this, [this, frame, second] {
            const auto again = settle_.find(frame);
            if (again == settle_.end() || again->second != second)
                return;
            settle_.erase(again);
            sync(frame);
        });
    });
}

void MoodboardSyncer::documentChanged(const DocumentChange& change) {
    std::set<NodeID> ids;
    std::set<MoodboardService> services;
    for (const NodeID id : change.ids) {
        const std::optional<MoodboardSource> source = sourceOf(change.current, id);
        if ((source && isLocal(source->link.service)) || watchers_.contains(id))
            ids.insert(id);
        // A web board that arrived without a sync (pasted from another document, or in a document
        // that cannot sync) still shows its service's icon.
        if (source && isWeb(source->link.service) && !iconRequests_.contains(source->link.service))
            services.insert(source->link.service);
    }
    if (!services.empty() && editor_) {
        editor_->clock().schedule(0, this, [this, services] {
            for (const MoodboardService service : services)
                requestIcon(service);
        });
    }
    if (ids.empty() || !editor_)
        return;
    // Never inside the editor's own notification.
    editor_->clock().schedule(0, this, [this, ids] { reconcile(ids); });
}

void MoodboardSyncer::reconcile(const std::set<NodeID>& ids) {
    if (!editor_)
        return;
    for (const NodeID id : ids) {
        const std::optional<MoodboardSource> source = sourceOf(editor_->document(), id);
        if (source && isLocal(source->link.service)) {
            if (!watchers_.contains(id) && !tasks_.contains(id) && !statuses_.contains(id))
                sync(id);
        } else if (watchers_.contains(id)) {
            unwatch(id);
        }
    }
}

void MoodboardSyncer::stepApplied(const std::vector<NodeID>& ids) {
    if (!editor_)
        return;
    std::set<NodeID> frames;
    for (const NodeID id : ids)
        if (const std::optional<NodeID> frame = moodboardFrame(editor_->document(), id))
            frames.insert(*frame);
    if (frames.empty())
        return;
    const bool refilter = std::any_of(frames.begin(), frames.end(), [&](NodeID frame) {
        return wouldChangeMoodboardFilter(editor_->document(), frame);
    });
    if (refilter && editor_->canEdit()) {
        (void)editor_->performAutomatic("Apply moodboard filter", std::nullopt, [&](Document& doc) {
            for (const NodeID frame : frames)
                applyMoodboardFilter(doc, frame);
        });
    }
    std::vector<NodeID> local;
    for (const NodeID frame : frames)
        if (const std::optional<MoodboardSource> source = sourceOf(editor_->document(), frame);
            source && isLocal(source->link.service))
            local.push_back(frame);
    if (local.empty())
        return;
    editor_->clock().schedule(0, this, [this, local] {
        for (const NodeID frame : local)
            sync(frame);
    });
}

} // namespace pelto
