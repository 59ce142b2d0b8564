/*
 * Keeps the buffer size, the look, each layer's frame serial and what each layer drew, from one
 * paint pass to the next. Begin turns a new pass's inputs into a Plan. Record fills the records
 * that the next Begin compares against, and Touches tells the pass which layers fall within an
 * area.
 */
#include "scene/repaint_tracker.h"

#include <utility>

RepaintTracker::Plan RepaintTracker::Begin(QSize buffer, LookWords look, std::vector<std::uint64_t> frames)
{
    Plan plan;
    // A different layer count also counts as a change, so ChangedAreas can index frames_ and
    // records_ alike.
    const bool same = valid_ && buffer == size_ && look == look_ && frames.size() == frames_.size();
    if (same) {
        plan.areas = ChangedAreas(frames);
        plan.full = ScaledWhileDrawnWithin(plan.areas);
    }
    if (plan.full) {
        plan.areas.clear();
        // The records start empty and are refilled by Record as the full pass draws each layer.
        records_.assign(frames.size(), LayerPaintRecord());
    }
    valid_ = true;
    size_ = buffer;
    look_ = std::move(look);
    frames_ = std::move(frames);
    return plan;
}

void RepaintTracker::Record(int index, const LayerPaintRecord& record)
{
    if (index >= 0 && static_cast<std::size_t>(index) < records_.size())
        records_[static_cast<std::size_t>(index)] = record;
}

bool RepaintTracker::Touches(int index, const QRect& area) const
{
    return index >= 0 && static_cast<std::size_t>(index) < records_.size() &&
           records_[static_cast<std::size_t>(index)].bounds.intersects(area);
}

std::vector<QRect> RepaintTracker::ChangedAreas(const std::vector<std::uint64_t>& frames) const
{
    std::vector<QRect> areas;
    for (std::size_t i = 0; i < frames.size() && i < records_.size(); ++i) {
        if (frames[i] != frames_[i] && !records_[i].bounds.isEmpty())
            areas.push_back(records_[i].bounds);
    }
    // Merge overlapping rectangles into their bounding rectangle until none overlap.
    for (bool merged = true; merged;) {
        merged = false;
        for (std::size_t i = 0; i < areas.size() && !merged; ++i) {
            for (std::size_t j = i + 1; j < areas.size(); ++j) {
                if (areas[i].intersects(areas[j])) {
                    areas[i] |= areas[j];
                    areas.erase(areas.begin() + static_cast<std::ptrdiff_t>(j));
                    merged = true;
                    break;
                }
            }
        }
    }
    return areas;
}

bool RepaintTracker::ScaledWhileDrawnWithin(const std::vector<QRect>& areas) const
{
    for (const LayerPaintRecord& record : records_) {
        if (!record.scaledWhileDrawn)
            continue;
        for (const QRect& area : areas) {
            if (record.bounds.intersects(area))
                return true;
        }
    }
    return false;
}
