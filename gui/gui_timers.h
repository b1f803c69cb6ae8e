#pragma once
// CreateTimer and SetTimer: script timers ticking on one scheduler thread,
// each tick delivered as a script callback on the UI thread.

// Ticks on their way are dropped from here on, and a tick callback under
// way is waited for: called by every reset before the run's program goes.
void EndTimerDeliveries();
