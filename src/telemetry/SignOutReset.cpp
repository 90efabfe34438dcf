/*
 * Clears both recorders, each through its own reset, voice records first.
 */
#include "telemetry/SignOutReset.h"

#include "telemetry/Analytics.h"
#include "telemetry/VoiceAnalytics.h"

void resetTelemetryForSignOut(VoiceAnalytics& voice, Analytics& product)
{
    voice.reset();
    product.reset();
}
