#pragma once

// One HTTPS session for every player of the process. Each souphttpsrc would otherwise start its
// own session: a thread and a fresh TLS connection for every track and every loop pass. A source
// offers its session to the others (a HAVE_CONTEXT message on its pipeline's bus); the first one
// offered is kept for the life of the process and handed to each pipeline made after it.
//
// Main thread only. GStreamer types stay out of the other areas, so they travel as opaque structs.
struct _GstElement;
struct _GstMessage;

namespace SharedHttpSession {

// Gives a new pipeline the kept session, if there is one yet.
void join(_GstElement *pipeline);

// Keeps the session `message` offers, when it is the first one.
void offer(_GstMessage *message);

} // namespace SharedHttpSession
