// Plays a sound where the sound system may find no device: whatever the
// sound libraries have to say stays out of the run's error text.
#include "gui.ne"
main(){
    gui_audio_play(null, null, "beep.wav");
    print("played");
}
