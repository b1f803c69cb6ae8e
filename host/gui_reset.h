#pragma once
// Ends every GUI object of the current run: sound, timers, script windows and
// the GUI registries. Called at the end of each run and by Stop.
void ResetGuiState();
