#pragma once
// Connects the GUI bindings to the script runner: GUI requests reach the
// dispatcher and every reset ends the run's GUI objects. Called once by the
// application before any run (and by tests that run GUI scripts).
void InstallGuiBindings();
