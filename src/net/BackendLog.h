#pragma once

#include <QLoggingCategory>

// The backend client's log lines. Nothing logged here may hold the session token.
Q_DECLARE_LOGGING_CATEGORY(lcBackend)
