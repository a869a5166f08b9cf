#pragma once

// Where a redirect may lead, judged for the network player: by its bus handler for a redirect it
// is to follow, and on an HTTP source's pad for one the source followed itself. Private to the
// player's files in src/media: GStreamer's headers come with it, and stay out of the other areas.

#include "media/NetworkPlayer.h"

#include <QUrl>

#include <gst/gst.h>

#include <atomic>

// Where a redirect may lead: over HTTPS, and by the player's rule, or without one only to the
// item's own host and port.
bool redirectAllowed(const QUrl &item, const AddressRule &rule, const QUrl &target);

// The most hops one item's address may take.
constexpr int maxRedirectHops = 10;

// souphttpsrc is told not to follow redirects: left to itself it would ask every address of a
// chain, to any host and port and over cleartext too, and only the last one could be judged.
// Each answer that redirects fails the source instead, and the player judges its target before
// asking there (GstNetworkPlayer::followRedirect).
// Should a source still follow one by itself, where the response really came from shows in the
// header report it sends downstream ahead of that response's body, for every request (the first,
// and those of seeks and reconnects). The report is judged there, on the source's own thread: a
// refused address fails the item before a byte of that body moves on, also while playing, when a
// bus message would reach the main thread only after the sound.
struct RedirectGuard
{
    QUrl item;
    AddressRule rule;
    std::atomic<bool> refused{false};

    bool allows(const QUrl &target) const { return redirectAllowed(item, rule, target); }
};

// The probe on an HTTP source's pad, with its RedirectGuard as `data`: a header report whose
// redirect the guard refuses fails the source, and the body that follows it is stopped.
GstPadProbeReturn guardRedirects(GstPad *pad, GstPadProbeInfo *info, gpointer data);
