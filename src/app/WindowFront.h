#pragma once

class QQmlApplicationEngine;
class SingleInstance;

// A second launch asks the running copy to show itself: each of the engine's
// windows is shown again (unminimised, a closed one where it was), raised and
// activated.
void bringWindowsForwardOnRequest(SingleInstance& instance, QQmlApplicationEngine& engine);

// Each of the engine's windows shown again (unminimised, a closed one where it
// was), raised and activated.
void bringWindowsForward(QQmlApplicationEngine& engine);
