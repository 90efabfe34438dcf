/*
 * Maps an HTTP status to a batch's fate: under ClientErrors 404 refuses it, while 503 or 0 keeps
 * it.
 */
#include "telemetry/TelemetryBuffer.h"

Q_LOGGING_CATEGORY(lcAnalytics, "pendro.analytics", QtInfoMsg)

UploadVerdict uploadVerdict(int status, Refusals refusals)
{
    if (status >= 200 && status <= 299)
        return UploadVerdict::Sent;
    if (refusals == Refusals::ClientErrors && status >= 400 && status <= 499 && status != 401 && status != 429)
        return UploadVerdict::Refused;
    return UploadVerdict::Kept;
}
