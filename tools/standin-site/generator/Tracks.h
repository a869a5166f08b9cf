#pragma once

#include "Audio.h"

#include <string>
#include <vector>

namespace standin {

// How a track is written into the catalog and the date feed, so that the site carries every
// variant the application must cope with.
enum class HostForm
{
    Bare,
    Www,
    Capitals,
    ExplicitPort
};
enum class Stated
{
    Exact,
    Absent,
    Null
};
enum class Feed
{
    Valid,
    ValidFraction,
    ValidOffset,
    Missing,
    Null,
    Invalid,
    Garbage,
    Future,
    Absent
};
enum class Stock
{
    Unset,
    Yes,
    No
};

struct TrackPlan
{
    std::string id;
    std::string title;
    std::string creator;
    std::string description;
    std::vector<std::string> tags;
    MusicStyle::Mood mood = MusicStyle::Mood::Calm;
    double seconds = 40.0;
    bool wav = false;
    std::string fileName; // as stored on disk, without extension
    HostForm host = HostForm::Bare;
    Stated stated = Stated::Exact;
    Feed feed = Feed::Valid;
    Stock stock = Stock::Unset;
    // Short test tracks: organ notes with these (start, Hz) steps instead of music.
    std::vector<std::pair<double, double>> steps;
};

std::vector<TrackPlan> siteTracks();

const char *moodName(MusicStyle::Mood mood);
const char *feedName(Feed feed);

} // namespace standin
