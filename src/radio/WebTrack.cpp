/*
 * Offers a track's preview address as a URL when WebPolicy allows it.
 */
#include "radio/WebTrack.h"

#include "radio/WebPolicy.h"

std::optional<QUrl> WebTrack::audioURL() const
{
    return WebPolicy::allowedURL(previewUrl);
}
