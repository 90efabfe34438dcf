#pragma once

// Sends the app's log lines (Qt's message categories) to the system log
// through syslog(3), which reaches the journal. The app keeps no log file.
namespace SystemLog {

void install();

} // namespace SystemLog
