/*
 * Defines the logging categories, with warnings as the default threshold, so qCDebug lines stay
 * silent until logging rules enable them.
 */
#include "common/Logging.h"

Q_LOGGING_CATEGORY(lcApp, "orvane.app", QtWarningMsg)
Q_LOGGING_CATEGORY(lcRadio, "orvane.radio", QtWarningMsg)
Q_LOGGING_CATEGORY(lcStorage, "orvane.storage", QtWarningMsg)
Q_LOGGING_CATEGORY(lcMedia, "orvane.media", QtWarningMsg)
Q_LOGGING_CATEGORY(lcAmbient, "orvane.ambient", QtWarningMsg)
Q_LOGGING_CATEGORY(lcScene, "orvane.scene", QtWarningMsg)
Q_LOGGING_CATEGORY(lcUi, "orvane.ui", QtWarningMsg)
Q_LOGGING_CATEGORY(lcDesktop, "orvane.desktop", QtWarningMsg)
