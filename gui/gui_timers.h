#pragma once
// CreateTimer and SetTimer: script timers ticking on one scheduler thread,
// each tick delivered as a script callback on its run's callback thread.

// Ticks on their way are dropped from here on: called by every reset.
void EndTimerDeliveries();
