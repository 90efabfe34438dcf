#pragma once

class Analytics;
class VoiceAnalytics;

// What signing out does to telemetry: the voice-command records go at once, then
// the product events (queued behind what was logged before); the anonymous id
// stays.
void resetTelemetryForSignOut(VoiceAnalytics& voice, Analytics& product);
