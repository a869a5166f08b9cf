// Makes the two recordings the time voices ship with: resources/TimeSounds/birds.wav and
// crickets.wav. The output is the same on every run.
//
//   orvane_timesounds --out <folder>
#include "Voices.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int rate = 48000;
constexpr double birdsSeconds = 15.0;
constexpr double cricketsSeconds = 12.0;
// The crickets' loop crossfade in the player; their rhythms repeat after the rest of the file.
constexpr double cricketsOverlap = 1.5;

bool save(const std::string &path, const timesounds::Stereo &sound)
{
    if (!timesounds::writeWav(path, sound)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    std::printf("%s: %.1f s\n", path.c_str(), double(sound.frames()) / sound.rate);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    std::string out = ".";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
            out = argv[++i];
        } else {
            std::fprintf(stderr, "usage: %s --out <folder>\n", argv[0]);
            return 2;
        }
    }
    const bool ok = save(out + "/birds.wav", timesounds::renderBirds(birdsSeconds, rate, 0xB1D5)) &&
                    save(out + "/crickets.wav",
                         timesounds::renderCrickets(
                             cricketsSeconds, cricketsSeconds - cricketsOverlap, rate, 0xC41C));
    return ok ? 0 : 1;
}
